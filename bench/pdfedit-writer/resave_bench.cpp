// Opens a PDF through the engine's facade and saves it as a complete new file, as the re-save
// command does: resave_bench in.pdf out.pdf. Prints the page count and the time taken.
#include "Brevane.h"

#include <chrono>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s in.pdf out.pdf\n", argv[0]);
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(argv[1], std::ios::binary);
    pdfedit::TBrevane engine;
    engine.CloseDocument(engine.SelectedDocument());
    if (engine.OpenFromStream(in, "") != 1) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", argv[1], engine.LastErrorCode());
        return 1;
    }
    if (engine.SaveDocumentToFile(argv[2]) != 1) {
        std::fprintf(stderr, "cannot save %s\n", argv[2]);
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d pages, %.1f ms\n", engine.DocumentPageCount(), ms);
    return 0;
}

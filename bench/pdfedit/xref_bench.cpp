// Loads every listed object of each file and decodes every stream, as one whole process
// (the shell script times it next to qpdf --check on the same files).
#include "ObjectStore.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    int status = 0;
    // Each file is handled on its own; a failure sets status to 1 and moves on to the next file.
    for (int i = 1; i < argc; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        // The whole file is read into memory before the store gets it, and the timing includes
        // that read.
        std::ostringstream ss;
        ss << in.rdbuf();
        pdfedit::TPDFObjectStore store;
        store.SetSource(ss.str());
        // When this fails nothing is loaded, every count stays 0 and the exit status becomes 1.
        bool ok = store.ReadCrossReferences();
        size_t objects = 0, missing = 0, streams = 0, decoded = 0;
        if (ok) {
            for (pdfedit::TPDFIndObj* e : store.Objects()) {
                pdfedit::TPDFObject* o = store.LoadEntry(*e);
                ++objects;
                // Missing entries still count toward objects.
                if (e->missing) ++missing;
                if (o && o->AsStream()) {
                    ++streams;
                    // decoded adds up the decoded byte size of every stream across the file.
                    decoded += o->AsStream()->DecodedData().size();
                }
            }
        } else {
            status = 1;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: read=%d rebuilt=%d objects=%zu missing=%zu streams=%zu decoded=%zu bytes, %.1f ms\n", argv[i],
                    ok ? 1 : 0, store.WasRebuilt() ? 1 : 0, objects, missing, streams, decoded, ms);
    }
    return status;
}

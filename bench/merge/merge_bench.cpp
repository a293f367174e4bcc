// Merges PDF files with the merge engine as the merge command does: every page of every
// input in order into a new document, with each input's outline, names, labels and form,
// written to the output path.
// Usage: merge_bench OUT.pdf IN1.pdf IN2.pdf ...
#include "Quilla.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: merge_bench OUT.pdf IN.pdf...\n";
        return 2;
    }
    try {
        quilla::TQuilla dest;
        dest.BeginDoc();
        int at = 0;
        for (int i = 2; i < argc; ++i) {
            quilla::TQuilla source;
            source.LoadFromFile(argv[i]);
            if (source.IsEncrypted()) {
                std::cerr << argv[i] << ": encrypted\n";
                return 1;
            }
            at = quilla::ImportAllPages(dest, source, at);
            dest.ImportCarried(source, argv[i]);
        }
        dest.DeletePage(dest.PagesCount() - 1);
        dest.FileName = argv[1];
        dest.FinishDocument();
        dest.SyncMetadataWithInfo();
        dest.SaveToFile(dest.FileName);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

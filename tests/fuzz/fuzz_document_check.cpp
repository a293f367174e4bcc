// The check before rendering on arbitrary bytes, with small budgets so that bombs are found
// quickly; a repaired copy must pass the check again unrepaired.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DocumentCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pdfedit::DocumentCheckLimits limits;
    limits.streamBudget = std::size_t(8) << 20;
    limits.metadataBudget = std::size_t(1) << 20;
    limits.imageBudget = std::size_t(64) << 20;
    const auto r = pdfedit::CheckDocument(std::string_view(reinterpret_cast<const char*>(data), size), "", limits);
    if (r.outcome == pdfedit::CheckOutcome::coRepaired) {
        const auto again = pdfedit::CheckDocument(r.repaired, "", limits);
        // The repair must give a tree the check accepts as it is, with the same pages.
        if (again.outcome != pdfedit::CheckOutcome::coClean || again.pageCount != r.pageCount) std::abort();
    }
    return 0;
}

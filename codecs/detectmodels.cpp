// The generated language models of the content detection (see detectmodels.h).

#include "codecs/detectmodels.h"

#include <algorithm>

#include "codecs/tables/detectmodels.inc"

int znCjkCost(const ZnCjkModel &model, std::uint16_t unit)
{
    const ZnCjkCharacterCost *begin = znCjkCharacters + model.first;
    const ZnCjkCharacterCost *end = begin + model.count;
    const ZnCjkCharacterCost *found = std::lower_bound(
        begin, end, unit, [](const ZnCjkCharacterCost &entry, std::uint16_t u) { return entry.character < u; });
    return found != end && found->character == unit ? found->cost : model.rareCost;
}

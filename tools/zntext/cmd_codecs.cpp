// `zntext codecs`: one line per registered codec, in registry order:
// name TAB mib TAB aliases separated by commas (empty when there are none).
// Covered by tests/tool/run_tool_tests.py.
//
// The registry hands out two parallel lists: availableMibs() with one number
// per codec and availableCodecs() with each codec's name followed by its
// aliases, flattened. Neither says where one codec's aliases end, and
// codecForMib() cannot tell apart codecs that share a number (it returns the
// first), so each codec is recovered from its position: the entry at the
// cursor is its name, and a codec found by that name, by its number or by one
// of the following entries must agree with the name, the number and the
// entries after it before its alias count is trusted.

#include "command.h"

#include <zntext/codecs.h>

namespace {

const char usage[] = "Usage: zntext codecs\n"
                     "\n"
                     "Lists the registered codecs in registry order (the order in which look-ups\n"
                     "try them), one per line: the name, a tab, the MIB number, a tab, and the\n"
                     "aliases separated by commas.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     show this help\n"
                     "      --version  show the version\n";

// Whether `codec` is the codec listed at `cursor`: its name is there, its
// number is `mib`, and its aliases follow in order.
bool listedAt(const ZnTextCodec *codec, const ZnList<ZnByteArray> &names, ZnSizeType cursor, int mib)
{
    if (!codec || codec->mibNumber() != mib || codec->codecName() != names.at(cursor))
        return false;
    const ZnList<ZnByteArray> aliases = codec->aliases();
    if (cursor + 1 + aliases.size() > names.size())
        return false;
    for (ZnSizeType k = 0; k < aliases.size(); ++k)
        if (aliases.at(k) != names.at(cursor + 1 + k))
            return false;
    return true;
}

const ZnTextCodec *codecListedAt(const ZnList<ZnByteArray> &names, ZnSizeType cursor, int mib)
{
    const ZnTextCodec *byName = ZnTextCodec::codecForName(names.at(cursor));
    if (listedAt(byName, names, cursor, mib))
        return byName;
    const ZnTextCodec *byMib = ZnTextCodec::codecForMib(mib);
    if (listedAt(byMib, names, cursor, mib))
        return byMib;
    // Shadowed by a codec in front with the same name: one of its own
    // aliases may still lead to it.
    for (ZnSizeType j = cursor + 1; j < names.size(); ++j) {
        const ZnTextCodec *byAlias = ZnTextCodec::codecForName(names.at(j));
        if (listedAt(byAlias, names, cursor, mib))
            return byAlias;
    }
    return nullptr;
}

// For a codec that no look-up reaches: its aliases run up to the first entry
// that starts the next codec (a codec of the next number known by that name).
ZnSizeType fallbackAliasCount(const ZnList<ZnByteArray> &names, ZnSizeType cursor, const ZnList<int> &mibs,
                              ZnSizeType index)
{
    if (index + 1 >= mibs.size())
        return names.size() - cursor - 1;
    for (ZnSizeType j = cursor + 1; j < names.size(); ++j)
        if (codecListedAt(names, j, mibs.at(index + 1)))
            return j - cursor - 1;
    return 0;
}

int run(const std::vector<std::string> &args)
{
    for (const std::string &arg : args) {
        if (!arg.empty() && arg[0] == '-')
            return ZnTool::usageError("codecs: unknown option '" + arg + "'");
        return ZnTool::usageError("codecs: unexpected argument '" + arg + "'");
    }

    const ZnList<int> mibs = ZnTextCodec::availableMibs();
    const ZnList<ZnByteArray> names = ZnTextCodec::availableCodecs();
    std::string out;
    ZnSizeType cursor = 0;
    for (ZnSizeType i = 0; i < mibs.size() && cursor < names.size(); ++i) {
        const int mib = mibs.at(i);
        out.append(names.at(cursor).constData(), std::size_t(names.at(cursor).size()));
        out += '\t';
        out += std::to_string(mib);
        out += '\t';
        const ZnTextCodec *codec = codecListedAt(names, cursor, mib);
        const ZnSizeType aliasCount = codec ? codec->aliases().size() : fallbackAliasCount(names, cursor, mibs, i);
        for (ZnSizeType k = 0; k < aliasCount; ++k) {
            if (k)
                out += ',';
            const ZnByteArray &alias = names.at(cursor + 1 + k);
            out.append(alias.constData(), std::size_t(alias.size()));
        }
        out += '\n';
        cursor += 1 + aliasCount;
    }
    return ZnTool::writeOut(out) ? ZnTool::Success : ZnTool::UsageError;
}

ZnTool::Registration registration({"codecs", "List the registered codecs with their MIB numbers and aliases", usage,
                                   &run});

} // namespace

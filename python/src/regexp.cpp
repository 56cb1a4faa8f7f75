// ZnRegExp for Python: search, finditer, sub, split, count and fullmatch,
// with match objects in the manner of the re module. Positions are Python
// string indices (code points); the engine counts UTF-16 units, and the
// CodePointIndex maps between the two.

#include "bindings.h"
#include "pystring.h"

#include <zntext/regexp.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace ZnPython {

namespace {

// Compares the whole name, case included. It runs while the constructor prepares its arguments, so
// an unknown name raises ValueError before a ZnRegExp is built.
ZnRegExp::PatternSyntax parseSyntax(const std::string &syntax)
{
    static const std::pair<const char *, ZnRegExp::PatternSyntax> names[] = {
        {"standard", ZnRegExp::StandardSyntax}, {"glob", ZnRegExp::GlobSyntax},
        {"literal", ZnRegExp::LiteralSyntax},   {"greedy", ZnRegExp::GreedySyntax},
        {"unix-glob", ZnRegExp::UnixGlobSyntax}, {"xml-schema", ZnRegExp::XmlSchemaSyntax}};
    for (const auto &[name, value] : names)
        if (syntax == name)
            return value;
    throw py::value_error("unknown syntax '" + syntax +
                          "' (use standard, glob, literal, greedy, unix-glob or xml-schema)");
}

// One match: the spans of the whole match and of every group, in code points.
class Match {
public:
    // Kept with the match because group texts are cut from it only when asked for.
    py::str subject;
    std::vector<std::pair<ZnSizeType, ZnSizeType>> spans; // (-1, -1): the group took no part

    // Negative numbers are refused rather than counted from the end as Python sequences do. Group
    // 0, the whole match, is valid.
    ZnSizeType groupIndex(const py::object &group) const
    {
        const ZnSizeType index = group.cast<ZnSizeType>();
        if (index < 0 || index >= ZnSizeType(spans.size()))
            throw py::index_error("no such group");
        return index;
    }
    // Gives -1 for a group that took no part, as end does, so span is then (-1, -1).
    ZnSizeType start(const py::object &group) const { return spans[std::size_t(groupIndex(group))].first; }
    ZnSizeType end(const py::object &group) const { return spans[std::size_t(groupIndex(group))].second; }
    py::tuple span(const py::object &group) const { return py::make_tuple(start(group), end(group)); }
    // Takes an index that was already checked. A group that matched nothing at (3, 3) gives an
    // empty str, while one that took no part gives None.
    py::object text(ZnSizeType index) const
    {
        const auto [from, to] = spans[std::size_t(index)];
        if (from < 0)
            return py::none();
        return subject[py::slice(from, to, 1)];
    }
    // The shape of the result follows the number of arguments: none gives the whole match, one
    // gives a bare value, and several give a tuple in the order asked.
    py::object group(const py::args &groups) const
    {
        if (groups.empty())
            return text(0);
        if (groups.size() == 1)
            return text(groupIndex(groups[0]));
        py::tuple out(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i)
            out[i] = text(groupIndex(groups[i]));
        return std::move(out);
    }
    // Group 0 is left out, so group i lands in slot i - 1. The size needs at least one span, which
    // find supplies for each match it reports.
    py::tuple groups() const
    {
        py::tuple out(spans.size() - 1);
        for (std::size_t i = 1; i < spans.size(); ++i)
            out[i - 1] = text(ZnSizeType(i));
        return out;
    }
    std::string repr() const
    {
        return "<zntext.Match span=(" + std::to_string(spans[0].first) + ", " + std::to_string(spans[0].second) +
               "), match=" + py::repr(text(0)).cast<std::string>() + ">";
    }
};

// A subject prepared once for many searches: its UTF-16 text and the map of
// its offsets back to code points.
struct Subject {
    // The members are initialised in the order of their declaration, and index keeps a pointer
    // into the text of units. So units has to be declared before index and must not change
    // afterwards.
    explicit Subject(const py::str &text) : object(text), units(fromPython(text)), index(units)
    {
        // The engine takes and returns int positions, so the length is limited here, before find
        // narrows its offsets to int.
        if (units.size() > INT_MAX / 2)
            throw py::value_error("subject too long for the regular-expression engine");
    }
    py::str object;
    ZnString units;
    CodePointIndex index;
};

// Holds one compiled pattern. search and fullmatch call find directly, while sub, split and the
// bound iteration functions build on matches, which calls find repeatedly.
class RegExp {
public:
    // The pattern is checked at once, so a wrong one raises ValueError here and not at its first
    // search.
    RegExp(const py::str &pattern, const std::string &syntax, bool caseSensitive, bool minimal)
        : regExp(fromPython(pattern), caseSensitive ? Zn::CaseSensitive : Zn::CaseInsensitive, parseSyntax(syntax))
    {
        regExp.setMinimal(minimal);
        if (!regExp.isValid())
            throw py::value_error("invalid pattern: " + regExp.errorString().toUtf8().toStdString());
    }

    // The first match at or after unit `from`, or false.
    bool find(Subject &subject, ZnSizeType from, ZnRegExp &engine, Match *match)
    {
        int at;
        {
            // The inner block ends the unlock before the Python objects below are touched. The
            // size test has to agree with the one in Engine: a search without the GIL must run on
            // a copy.
            OptionalUnlock unlock(subject.units.size() > unlockedAbove);
            at = engine.indexIn(subject.units, int(from));
        }
        if (at < 0)
            return false;
        match->subject = subject.object;
        match->spans.clear();
        const int groups = engine.captureCount();
        std::vector<std::pair<int, int>> unitSpans;
        // The bound is inclusive because number 0 is the whole match and the groups count from 1.
        for (int n = 0; n <= groups; ++n) {
            const int position = engine.pos(n);
            // The engine gives a start and a text for each group, so the end is the start plus the
            // length of that text.
            unitSpans.emplace_back(position, position < 0 ? -1 : position + int(engine.cap(n).size()));
        }
        // The subject's map walks forward: convert this match's offsets in
        // ascending order (they all lie at or after the previous match's end).
        std::vector<int> offsets;
        for (const auto &[from, to] : unitSpans)
            if (from >= 0)
                offsets.insert(offsets.end(), {from, to});
        // Spans overlap, so their offsets arrive out of order: (a)(b) on "ab" gives 0, 2, 0, 1, 1,
        // 2. Unsorted, the step back from 2 to 0 would make the map walk again from the start of
        // the subject.
        std::sort(offsets.begin(), offsets.end());
        std::vector<ZnSizeType> converted(offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i)
            converted[i] = subject.index(offsets[i]);
        // Finds the first equal entry in the sorted offsets. The unit must be one of those
        // collected above, which holds for both ends of each group that took part.
        auto codePoint = [&](int unit) {
            return converted[std::size_t(std::lower_bound(offsets.begin(), offsets.end(), unit) - offsets.begin())];
        };
        std::vector<std::pair<ZnSizeType, ZnSizeType>> spans;
        for (const auto &[from, to] : unitSpans)
            spans.emplace_back(from < 0 ? -1 : codePoint(from), from < 0 ? -1 : codePoint(to));
        match->spans = std::move(spans);
        // Kept in units, because the spans now count code points and matches has to resume in the
        // engine's own counting.
        matchEnd = unitSpans[0].second;
        return true;
    }

    // The value to search with: this one while the GIL is held throughout,
    // else a copy, since a ZnRegExp keeps the results of its last match and
    // another thread may search with this object meanwhile (a copy shares
    // the compiled automaton).
    class Engine {
    public:
        Engine(ZnRegExp &own, const Subject &subject)
        {
            // The copy is made before the GIL is released, while no other thread can be changing
            // the original.
            if (subject.units.size() > unlockedAbove)
                copy.emplace(own);
            // The pointer may lead into this object's own copy member, so an Engine must stay
            // where it was built and not be copied.
            value = copy ? &*copy : &own;
        }
        ZnRegExp &operator*() { return *value; }

    private:
        std::optional<ZnRegExp> copy;
        ZnRegExp *value;
    };

    py::object search(const py::str &text, ZnSizeType pos)
    {
        Subject subject(text);
        Engine engine(regExp, subject);
        Match match;
        // The caller's position counts code points and is turned into units first. In a text that
        // starts with one character above U+FFFF, pos 1 becomes unit 2.
        if (!find(subject, CodePointIndex::unitOffset(text, pos), *engine, &match))
            return py::none();
        return py::cast(std::move(match));
    }

    // exactMatch decides whether the text as a whole matches, and find then supplies the spans of
    // the groups.
    py::object fullmatch(const py::str &text)
    {
        Subject subject(text);
        Engine engine(regExp, subject);
        if (!(*engine).exactMatch(subject.units))
            return py::none();
        Match match;
        find(subject, 0, *engine, &match);
        // The match is fresh, so empty spans mean that find reported nothing. The end is compared
        // with Python's length because spans are in code points.
        if (match.spans.empty() || match.spans[0].first != 0 ||
            match.spans[0].second != ZnSizeType(PyUnicode_GET_LENGTH(text.ptr())))
            return py::none();
        return py::cast(std::move(match));
    }

    // Every match from `pos`, advancing one unit past an empty one.
    std::vector<Match> matches(const py::str &text, ZnSizeType pos, ZnSizeType limit = 0)
    {
        // One Subject serves all the searches, so its index moves on from match to match instead
        // of starting over.
        Subject subject(text);
        Engine engine(regExp, subject);
        std::vector<Match> out;
        ZnSizeType from = CodePointIndex::unitOffset(text, pos);
        Match match;
        // A limit of 0 means no limit. An offset equal to the size is still searched, as an empty
        // match may stand at the end: x* on "abc" matches at 0, 1, 2 and 3, then from becomes 4
        // and the loop stops.
        while ((limit == 0 || ZnSizeType(out.size()) < limit) && from <= subject.units.size() &&
               find(subject, from, *engine, &match)) {
            const ZnSizeType start = (*engine).pos(0);
            // Without the extra step an empty match would be found again at the same place for
            // ever.
            from = matchEnd == start ? matchEnd + 1 : matchEnd;
            out.push_back(std::move(match));
        }
        return out;
    }

    // The matches are all collected before the first replacement is made, so a callable that
    // searches with this same object cannot disturb the loop. A count of 0 replaces them all.
    py::str sub(const py::object &replacement, const py::str &text, ZnSizeType count)
    {
        py::list pieces;
        ZnSizeType last = 0;
        for (const Match &match : matches(text, 0, count)) {
            // The text between matches is copied from the original string. Replacing b by x in
            // "abc" collects "a", "x" and "c".
            pieces.append(text[py::slice(last, match.spans[0].first, 1)]);
            if (PyCallable_Check(replacement.ptr()))
                pieces.append(replacement(py::cast(match)));
            else
                pieces.append(expand(replacement.cast<py::str>(), match));
            last = match.spans[0].second;
        }
        pieces.append(text[py::slice(last, PyUnicode_GET_LENGTH(text.ptr()), 1)]);
        return py::str("").attr("join")(pieces);
    }

    // Group texts are put between the pieces, with None for a group that took no part. Empty
    // matches split too: x* on "ab" gives "", "a", "b", "".
    py::list split(const py::str &text, ZnSizeType maxsplit)
    {
        py::list out;
        ZnSizeType last = 0;
        for (const Match &match : matches(text, 0, maxsplit)) {
            out.append(text[py::slice(last, match.spans[0].first, 1)]);
            for (std::size_t group = 1; group < match.spans.size(); ++group)
                out.append(match.text(ZnSizeType(group)));
            last = match.spans[0].second;
        }
        out.append(text[py::slice(last, PyUnicode_GET_LENGTH(text.ptr()), 1)]);
        return out;
    }

    std::string pattern() const { return regExp.pattern().toUtf8().toStdString(); }
    int groups() const { return regExp.captureCount(); }

private:
    // "\1".."\99" and "\g<n>" name groups, "\\" a backslash; the rest is literal.
    static py::str expand(const py::str &replacement, const Match &match)
    {
        // The scan goes over UTF-8 bytes. This cannot cut a character in two, as the bytes of a
        // multi-byte character are never equal to an ASCII backslash, digit or bracket.
        const std::string in = replacement.cast<std::string>();
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // A backslash at the very end has nothing to escape and is copied as it is.
            if (in[i] != '\\' || i + 1 == in.size()) {
                out += in[i];
                continue;
            }
            const char next = in[i + 1];
            ZnSizeType group = -1;
            if (next >= '0' && next <= '9') {
                group = next - '0';
                ++i;
                // A second digit is taken only if that group exists: with two groups "\12" is
                // group 1 followed by a literal 2, with twelve groups it is group 12.
                if (i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '9' &&
                    group * 10 + (in[i + 1] - '0') < ZnSizeType(match.spans.size()))
                    group = group * 10 + (in[++i] - '0');
            } else if (next == 'g' && i + 2 < in.size() && in[i + 2] == '<') {
                const std::size_t close = in.find('>', i + 3);
                if (close == std::string::npos)
                    throw py::value_error("missing '>' in group reference");
                // Text that does not start with a number makes stoll throw std::invalid_argument,
                // which pybind11 turns into ValueError.
                group = std::stoll(in.substr(i + 3, close - i - 3));
                // Leaves i on the '>', which the loop's own increment then steps over.
                i = close;
            } else {
                // An unknown escape keeps its backslash, so both of its characters reach the
                // output.
                out += next == '\\' ? "\\" : std::string(1, '\\') + next;
                ++i;
                continue;
            }
            if (group < 0 || group >= ZnSizeType(match.spans.size()))
                throw py::value_error("invalid group reference " + std::to_string(group));
            const py::object text = match.text(group);
            // A group that took no part adds nothing to the text instead of raising an error.
            if (!text.is_none())
                out += text.cast<std::string>();
        }
        return py::str(out);
    }

    ZnRegExp regExp;
    ZnSizeType matchEnd = 0; // unit offset of the end of the last match found
};

} // namespace

void bindRegExp(py::module_ &m)
{
    py::class_<Match>(m, "Match", "One match: spans in code points, groups as str (None for a group that took no part).")
        .def("start", &Match::start, py::arg("group") = 0)
        .def("end", &Match::end, py::arg("group") = 0)
        .def("span", &Match::span, py::arg("group") = 0)
        .def("group", &Match::group)
        .def("groups", &Match::groups)
        .def("__getitem__", [](const Match &match, const py::object &group) { return match.text(match.groupIndex(group)); })
        .def_property_readonly("string", [](const Match &match) { return match.subject; })
        .def("__repr__", &Match::repr);

    py::class_<RegExp>(m, "RegExp",
                       "A compiled zntext regular expression (leftmost-longest, no backtracking). Positions are "
                       "str indices.")
        .def(py::init<const py::str &, const std::string &, bool, bool>(), py::arg("pattern"),
             py::arg("syntax") = "standard", py::arg("case_sensitive") = true, py::arg("minimal") = false)
        .def("search", &RegExp::search, py::arg("string"), py::arg("pos") = 0)
        .def("fullmatch", &RegExp::fullmatch, py::arg("string"))
        .def(
            "finditer",
            [](RegExp &regExp, const py::str &text, ZnSizeType pos) {
                py::list matches;
                // The whole text is searched before the iterator is returned, so the memory used
                // grows with the number of matches.
                for (Match &match : regExp.matches(text, pos))
                    matches.append(py::cast(std::move(match)));
                return py::iter(matches);
            },
            py::arg("string"), py::arg("pos") = 0)
        .def(
            "findall",
            [](RegExp &regExp, const py::str &text) {
                py::list out;
                // The result depends on the groups: with none it is the whole match, with one that
                // group's text, with more a tuple of the groups. A group that took no part appears
                // as None.
                for (const Match &match : regExp.matches(text, 0))
                    out.append(match.spans.size() == 1 ? match.text(0)
                               : match.spans.size() == 2 ? match.text(1)
                                                         : py::object(match.groups()));
                return out;
            },
            py::arg("string"))
        .def("sub", &RegExp::sub, py::arg("repl"), py::arg("string"), py::arg("count") = 0)
        .def("split", &RegExp::split, py::arg("string"), py::arg("maxsplit") = 0)
        .def(
            "count", [](RegExp &regExp, const py::str &text) { return regExp.matches(text, 0).size(); },
            py::arg("string"), "The number of matches finditer yields.")
        .def_property_readonly("pattern", &RegExp::pattern)
        .def_property_readonly("groups", &RegExp::groups);
}

} // namespace ZnPython

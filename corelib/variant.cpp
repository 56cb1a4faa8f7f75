// ZnMetaType (the registry and the built-in conversions) and ZnVariant.
// Covered by tests/core/test_variant.cpp.

#include <zntext/core/numberparse.h>
#include <zntext/core/variant.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using Interface = ZnMetaType::Interface;

namespace {

// Built-in interfaces by id (index 0 unused). They live in the library and
// need no registry, so built-in types keep working during exit teardown.
const Interface *const builtinInterfaces[ZnMetaType::LastBuiltinType + 1] = {
    nullptr,
    &ZnMetaTypePrivate::InterfaceFor<bool>::iface,
    &ZnMetaTypePrivate::InterfaceFor<int>::iface,
    &ZnMetaTypePrivate::InterfaceFor<unsigned int>::iface,
    &ZnMetaTypePrivate::InterfaceFor<long long>::iface,
    &ZnMetaTypePrivate::InterfaceFor<unsigned long long>::iface,
    &ZnMetaTypePrivate::InterfaceFor<double>::iface,
    &ZnMetaTypePrivate::InterfaceFor<float>::iface,
    &ZnMetaTypePrivate::InterfaceFor<ZnChar>::iface,
    &ZnMetaTypePrivate::InterfaceFor<ZnString>::iface,
    &ZnMetaTypePrivate::InterfaceFor<ZnByteArray>::iface,
    &ZnMetaTypePrivate::InterfaceFor<ZnList<ZnString>>::iface,
};

// Registered (user) types, names and aliases. Guarded by `mutex`; entries
// are never removed, so an id, once given, stays valid until exit.
struct Registry {
    // Guards the containers below. It is not recursive, and the ZnMetaType(int) constructor takes
    // it for user ids, so that constructor must not run while the lock is held.
    std::mutex mutex;
    std::vector<const Interface *> types;     // id - User
    std::deque<std::string> names;            // normalised names, id - User; stable storage
    std::unordered_map<std::string, int> ids; // every name and alias, built-in ones included

    // Seeding the map with the built-in names means registerAlias finds them taken and cannot bind
    // one of them to a different id.
    Registry()
    {
        for (int id = 1; id <= ZnMetaType::LastBuiltinType; ++id)
            ids.emplace(builtinInterfaces[id]->name, id);
    }
    ~Registry();
};

// Lives outside the Registry so that it can still be read after the Registry is destroyed. Its
// type has a trivial destructor, so late calls to registry() during exit see the flag and get
// null.
std::atomic<bool> registryGone{false};

Registry::~Registry()
{
    registryGone.store(true);
}

// Null once the registry has been destroyed at exit.
Registry *registry()
{
    if (registryGone.load())
        return nullptr;
    // Built on the first call; if several threads arrive together, the language makes the others
    // wait until construction has finished.
    static Registry r;
    return &r;
}

// Decides where normalise keeps a blank. Bytes from 0x80 up count as identifier characters, so
// UTF-8 names stay separated too. The cast matters where char is signed: 0xc3 would otherwise
// compare as -61.
bool isIdentifierChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Gives the one spelling under which a type name is stored and looked up, so each lookup has to
// pass through here first. For example "ZnList< ZnString >" becomes "ZnList<ZnString>", "const int
// &" becomes "int" and "unsigned  long int" becomes "unsigned long".
std::string normalise(std::string_view in)
{
    // One space between identifiers, none around punctuation.
    std::string s;
    s.reserve(in.size());
    bool pendingBlank = false;
    for (char c : in) {
        if (isBlank(c)) {
            // A blank is only remembered here and written later if an identifier character
            // follows, so trailing blanks vanish. Staying false while s is empty drops leading
            // blanks and also guarantees that s.back() below has a character to read.
            pendingBlank = !s.empty();
            continue;
        }
        if (pendingBlank && isIdentifierChar(c) && isIdentifierChar(s.back()))
            s.push_back(' ');
        pendingBlank = false;
        s.push_back(c);
    }
    // A parameter spelling: "const T &" and "T const &" name T.
    while (!s.empty() && s.back() == '&')
        s.pop_back();
    // The references are removed first because "T const &" has become "T const&" by now, and the
    // suffix test below only matches once the "&" is gone.
    if (s.compare(0, 6, "const ") == 0)
        s.erase(0, 6);
    if (s.size() > 6 && s.compare(s.size() - 6, 6, " const") == 0)
        s.erase(s.size() - 6);
    // Matched against the whole name only, so an integer spelling inside template arguments stays
    // as written.
    static const std::pair<const char *, const char *> spellings[] = {
        {"unsigned", "unsigned int"},
        {"signed", "int"},
        {"signed int", "int"},
        {"short int", "short"},
        {"long int", "long"},
        {"unsigned long int", "unsigned long"},
        {"long long int", "long long"},
        {"unsigned long long int", "unsigned long long"},
        {"unsigned short int", "unsigned short"},
    };
    for (const auto &sp : spellings)
        if (s == sp.first)
            return sp.second;
    return s;
}

// A linear scan of the constant table. It takes no lock and does not touch the registry, which
// lets built-in names resolve even after the registry is gone.
int builtinIdForName(const std::string &name) noexcept
{
    for (int id = 1; id <= ZnMetaType::LastBuiltinType; ++id)
        if (name == builtinInterfaces[id]->name)
            return id;
    return 0;
}

} // namespace

// ---- ZnMetaType ---------------------------------------------------------------------

ZnMetaType::ZnMetaType(int id) noexcept
{
    if (id >= 1 && id <= LastBuiltinType) {
        m_id = id;
        m_iface = builtinInterfaces[id];
        return;
    }
    // Rejects zero, negative ids and the gap between the last built-in id and User. This also
    // keeps the subtraction below from wrapping when it is converted to an unsigned index.
    if (id < User)
        return;
    Registry *r = registry();
    if (!r)
        return;
    std::lock_guard<std::mutex> lock(r->mutex);
    const std::size_t index = std::size_t(id - User);
    if (index < r->types.size()) {
        m_id = id;
        m_iface = r->types[index];
    }
}

// Goes through registration, so the resulting type is identified by name, not by pointer. If
// another interface already took the same normalised name, the object refers to that earlier
// interface and not to the one passed in.
ZnMetaType::ZnMetaType(const Interface *iface) noexcept
{
    const int id = registerType(iface);
    if (id)
        *this = ZnMetaType(id);
}

ZnByteArray ZnMetaType::normalizedType(ZnByteArrayView name)
{
    const std::string s = normalise(name.view());
    return ZnByteArray(s.data(), ZnSizeType(s.size()));
}

// Looks a name up without registering it; an unknown name gives an invalid type. Normalising
// allocates, and since the method is noexcept a failed allocation is also reported as an invalid
// type.
ZnMetaType ZnMetaType::fromName(ZnByteArrayView name) noexcept
{
    if (name.isEmpty())
        return ZnMetaType();
    std::string n;
    try {
        n = normalise(name.view());
    } catch (...) {
        return ZnMetaType();
    }
    if (int id = builtinIdForName(n))
        return ZnMetaType(id);
    Registry *r = registry();
    if (!r)
        return ZnMetaType();
    // The id is copied out and the lock released at the end of the block, because the
    // ZnMetaType(int) constructor locks the same mutex for user ids. Calling it inside the block
    // would deadlock.
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        auto it = r->ids.find(n);
        if (it != r->ids.end())
            id = it->second;
    }
    return id ? ZnMetaType(id) : ZnMetaType();
}

// Returns the id for the interface's name, adding an entry only if the name is new, so repeated
// calls give the same id. Zero means failure: no interface, an empty name, no registry left or no
// memory. The registry keeps the pointer itself, so the interface must stay alive as long as the
// registry is used.
int ZnMetaType::registerType(const Interface *iface) noexcept
{
    if (!iface || !iface->name || !*iface->name)
        return 0;
    try {
        const std::string n = normalise(iface->name);
        if (int id = builtinIdForName(n))
            return id;
        Registry *r = registry();
        if (!r)
            return 0;
        // One lock covers both the search and the insertion. With two separate locks, two threads
        // could each miss the name and hand out different ids for it.
        std::lock_guard<std::mutex> lock(r->mutex);
        auto it = r->ids.find(n);
        if (it != r->ids.end())
            return it->second;
        // Ids are handed out in sequence: the first user type gets User, the next User + 1.
        // Subtracting User gives the index into types and names.
        const int id = User + int(r->types.size());
        r->types.push_back(iface);
        r->names.push_back(n);
        r->ids.emplace(n, id);
        return id;
    } catch (...) {
        return 0;
    }
}

// Adds a further name for an existing type; name() keeps reporting the original one.
bool ZnMetaType::registerAlias(const char *alias, int id) noexcept
{
    // The validity check may take the registry mutex, so it has to come before the lock below.
    if (!alias || !*alias || !ZnMetaType(id).isValid())
        return false;
    try {
        const std::string n = normalise(alias);
        Registry *r = registry();
        if (!r)
            return false;
        std::lock_guard<std::mutex> lock(r->mutex);
        auto it = r->ids.find(n);
        // Repeating a registration with the same id succeeds and changes nothing; a name that
        // belongs to another type is refused and keeps its meaning.
        if (it != r->ids.end())
            return it->second == id;
        r->ids.emplace(n, id);
        return true;
    } catch (...) {
        return false;
    }
}

// Gives the normalised name for user types and the interface's own text for built-in ones, or null
// for an invalid type. After the registry is gone, a user type falls back to the interface's text,
// which may be spelled differently.
const char *ZnMetaType::name() const noexcept
{
    if (!m_iface)
        return nullptr;
    if (m_id <= LastBuiltinType)
        return m_iface->name;
    Registry *r = registry();
    if (!r)
        return m_iface->name;
    std::lock_guard<std::mutex> lock(r->mutex);
    // The pointer is used after the lock is released. That works because appending to a deque does
    // not move its existing elements, and entries are not removed before exit.
    return r->names[std::size_t(m_id - User)].c_str();
}

// Works on raw storage: `where` must have the size and alignment of the type, and any object
// already there is not destroyed first. A null `copy` asks for a default-constructed value.
void ZnMetaType::construct(void *where, const void *copy) const
{
    if (!m_iface || !where)
        return;
    if (copy)
        m_iface->copyCtr(where, copy);
    else
        m_iface->defaultCtr(where);
}

void ZnMetaType::destruct(void *where) const noexcept
{
    if (m_iface && where)
        m_iface->dtor(where);
}

void *ZnMetaType::create(const void *copy) const
{
    if (!m_iface)
        return nullptr;
    // At least one byte is requested even for a size of zero. The nothrow form returns null when
    // memory runs out, which ZnVariant::construct turns into an invalid variant. The alignment
    // passed here must be repeated in destroy, since aligned storage needs the matching delete.
    void *p = ::operator new(m_iface->size ? m_iface->size : 1, std::align_val_t(m_iface->alignment), std::nothrow);
    if (p)
        construct(p, copy);
    return p;
}

void ZnMetaType::destroy(void *data) const noexcept
{
    if (!m_iface || !data)
        return;
    m_iface->dtor(data);
    ::operator delete(data, std::align_val_t(m_iface->alignment));
}

// A type without an equality operation compares unequal even to itself.
bool ZnMetaType::equals(const void *a, const void *b) const
{
    return m_iface && m_iface->equals && m_iface->equals(a, b);
}

bool ZnMetaType::lessThan(const void *a, const void *b) const
{
    return m_iface && m_iface->lessThan && m_iface->lessThan(a, b);
}

bool ZnMetaType::debugStream(ZnDebug &dbg, const void *a) const
{
    if (!m_iface || !m_iface->debugStream)
        return false;
    m_iface->debugStream(dbg, a);
    return true;
}

// The result reflects the state of the stream after writing, so false can mean a missing operator
// as well as a stream error.
bool ZnMetaType::save(ZnDataStream &s, const void *a) const
{
    if (!m_iface || !m_iface->dataStreamOut)
        return false;
    m_iface->dataStreamOut(s, a);
    return s.status() == ZnDataStream::Ok;
}

// Reads into an object that already exists; ZnVariant::load default-constructs one for this
// purpose.
bool ZnMetaType::load(ZnDataStream &s, void *a) const
{
    if (!m_iface || !m_iface->dataStreamIn)
        return false;
    m_iface->dataStreamIn(s, a);
    return s.status() == ZnDataStream::Ok;
}

// ---- built-in conversions ---------------------------------------------------------------

namespace {

// Relies on the ids from Bool to Char being contiguous, so a type inserted in that range becomes
// convertible as a number. Bool and Char count here, whereas ZnVariant::equals leaves both out of
// its numeric comparison.
bool isNumber(int id) noexcept
{
    return id >= ZnMetaType::Bool && id <= ZnMetaType::Char;
}

bool isText(int id) noexcept
{
    return id == ZnMetaType::String || id == ZnMetaType::ByteArray;
}

// A built-in value reduced to one of a few forms.
struct Scalar {
    // Tells which of the fields below carries the value; the others keep their defaults. None
    // means that the value has no scalar form.
    enum Kind { None, Signed, Unsigned, Floating, Text } kind = None;
    long long s = 0;
    unsigned long long u = 0;
    double d = 0;
    ZnString text;
};

// First half of each conversion between different types: it widens the source to a Scalar, and the
// to... functions then narrow that to the target. `p` must point to a live object of exactly the
// type named by `id`.
Scalar scalarOf(int id, const void *p)
{
    Scalar v;
    switch (id) {
    case ZnMetaType::Bool:
        v.kind = Scalar::Signed;
        v.s = *static_cast<const bool *>(p) ? 1 : 0;
        break;
    case ZnMetaType::Int:
        v.kind = Scalar::Signed;
        v.s = *static_cast<const int *>(p);
        break;
    case ZnMetaType::LongLong:
        v.kind = Scalar::Signed;
        v.s = *static_cast<const long long *>(p);
        break;
    case ZnMetaType::UInt:
        v.kind = Scalar::Unsigned;
        v.u = *static_cast<const unsigned *>(p);
        break;
    case ZnMetaType::ULongLong:
        v.kind = Scalar::Unsigned;
        v.u = *static_cast<const unsigned long long *>(p);
        break;
    case ZnMetaType::Double:
        v.kind = Scalar::Floating;
        v.d = *static_cast<const double *>(p);
        break;
    case ZnMetaType::Float:
        v.kind = Scalar::Floating;
        v.d = *static_cast<const float *>(p);
        break;
    // A character counts as its code unit, so 'A' converts to 65 and the digit '7' to 55, not 7.
    // The textOf function treats Char separately to get the character back.
    case ZnMetaType::Char:
        v.kind = Scalar::Signed;
        v.s = static_cast<const ZnChar *>(p)->unicode();
        break;
    case ZnMetaType::String:
        v.kind = Scalar::Text;
        v.text = *static_cast<const ZnString *>(p);
        break;
    case ZnMetaType::ByteArray:
        v.kind = Scalar::Text;
        v.text = ZnString::fromUtf8(*static_cast<const ZnByteArray *>(p));
        break;
    case ZnMetaType::StringList: {
        const auto &list = *static_cast<const ZnList<ZnString> *>(p);
        // Only a list of exactly one string has a scalar form. An empty or longer list stays None,
        // so convert fails although canConvert says yes for the type.
        if (list.size() == 1) {
            v.kind = Scalar::Text;
            v.text = list.at(0);
        }
        break;
    }
    default:
        break;
    }
    return v;
}

// The value as a signed 64-bit integer; floating-point rounds to nearest.
bool toSigned(const Scalar &v, long long *out)
{
    switch (v.kind) {
    case Scalar::Signed:
        *out = v.s;
        return true;
    case Scalar::Unsigned:
        if (v.u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return false;
        *out = static_cast<long long>(v.u);
        return true;
    case Scalar::Floating: {
        if (!std::isfinite(v.d))
            return false;
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        const double r = std::round(v.d);
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
            return false;
        *out = static_cast<long long>(r);
        return true;
    }
    case Scalar::Text: {
        // Text converts to an integer only when it is one ("1.5" is not).
        bool ok = false;
        *out = znParseLongLong(v.text, &ok);
        return ok;
    }
    case Scalar::None:
        break;
    }
    return false;
}

// The unsigned counterpart of toSigned. Negative integers are refused instead of wrapping.
bool toUnsigned(const Scalar &v, unsigned long long *out)
{
    switch (v.kind) {
    case Scalar::Signed:
        if (v.s < 0)
            return false;
        *out = static_cast<unsigned long long>(v.s);
        return true;
    case Scalar::Unsigned:
        *out = v.u;
        return true;
    case Scalar::Floating: {
        if (!std::isfinite(v.d))
            return false;
        const double r = std::round(v.d);
        // Tested after rounding, so -0.4 becomes negative zero, passes and gives 0, while -0.5
        // becomes -1 and is refused. The upper bound is 2^64, which a double represents exactly,
        // hence the >= test.
        if (r < 0 || r >= 18446744073709551616.0)
            return false;
        *out = static_cast<unsigned long long>(r);
        return true;
    }
    case Scalar::Text: {
        bool ok = false;
        *out = znParseULongLong(v.text, &ok);
        return ok;
    }
    case Scalar::None:
        break;
    }
    return false;
}

// Integers beyond 2^53 may be rounded to a nearby double; that still counts as success.
bool toFloating(const Scalar &v, double *out)
{
    switch (v.kind) {
    case Scalar::Signed:
        *out = double(v.s);
        return true;
    case Scalar::Unsigned:
        *out = double(v.u);
        return true;
    case Scalar::Floating:
        *out = v.d;
        return true;
    case Scalar::Text: {
        bool ok = false;
        *out = znParseDouble(v.text, &ok);
        return ok;
    }
    case Scalar::None:
        break;
    }
    return false;
}

// Text is not parsed as a number here: after trimming, only empty text, "0" and "false" in any
// case are false. So "0.0" and "no" are true, and this conversion fails only for a Scalar of kind
// None.
bool toBoolean(const Scalar &v, bool *out)
{
    if (v.kind == Scalar::Text) {
        const ZnString t = v.text.trimmed();
        *out = !(t.isEmpty() || t == "0" || t.compare(ZnString("false"), Zn::CaseInsensitive) == 0);
        return true;
    }
    if (v.kind == Scalar::Floating) {
        *out = v.d != 0;
        return true;
    }
    if (v.kind == Scalar::Unsigned) {
        *out = v.u != 0;
        return true;
    }
    if (v.kind == Scalar::Signed) {
        *out = v.s != 0;
        return true;
    }
    return false;
}

// Needs the source id as well as the Scalar, because Bool and Char are both held as Signed and
// Float as Floating, yet each has its own text form.
ZnString textOf(int fromId, const Scalar &v)
{
    switch (fromId) {
    case ZnMetaType::Bool:
        return ZnString(v.s ? "true" : "false");
    case ZnMetaType::Char:
        return ZnString(ZnChar(char16_t(v.s)));
    case ZnMetaType::Float: {
        // The shortest text that reads back as the same float.
        char buf[64];
        // Narrowing back to float restores the original value, as widening it was exact.
        // Formatting the double instead would show digits the float never meant: 0.1f would appear
        // as 0.10000000149011612.
        auto r = std::to_chars(buf, buf + sizeof buf, float(v.d));
        return ZnString::fromLatin1(buf, r.ptr - buf);
    }
    default:
        break;
    }
    switch (v.kind) {
    case Scalar::Signed:
        return ZnString::number(v.s);
    case Scalar::Unsigned:
        return ZnString::number(v.u);
    case Scalar::Floating:
        return ZnString::number(v.d, 'g', -1);
    case Scalar::Text:
        return v.text;
    case Scalar::None:
        break;
    }
    return ZnString();
}

} // namespace

// Judges the types alone, so true means only that a conversion may be tried: text to Int is
// allowed, yet "abc" fails in convert. User types convert only to themselves, and numbers do not
// convert to a string list.
bool ZnMetaType::canConvert(ZnMetaType fromType, ZnMetaType toType) noexcept
{
    if (!fromType.isValid() || !toType.isValid())
        return false;
    const int from = fromType.id(), to = toType.id();
    if (from == to)
        return true;
    if ((isNumber(from) || isText(from)) && (isNumber(to) || isText(to)))
        return true;
    if (from == StringList)
        return isNumber(to) || isText(to);
    if (to == StringList)
        return isText(from);
    return false;
}

// `to` must already hold a constructed object of the target type, since results are assigned to
// it. After a failure its content should not be relied on, because the 64-bit and double cases let
// the parser write straight into it.
bool ZnMetaType::convert(ZnMetaType fromType, const void *from, ZnMetaType toType, void *to)
{
    if (!from || !to || !canConvert(fromType, toType))
        return false;
    const int fromId = fromType.id(), toId = toType.id();
    // Handled before the reduction to a Scalar, so user types and lists of several strings can be
    // copied too. The source must be a different object from the target, which is destroyed before
    // the copy is made.
    if (fromId == toId) {
        // Assignment through the interface: destroy, then copy-construct.
        toType.destruct(to);
        toType.construct(to, from);
        return true;
    }
    const Scalar v = scalarOf(fromId, from);
    if (v.kind == Scalar::None)
        return false;
    switch (toId) {
    case Bool:
        return toBoolean(v, static_cast<bool *>(to));
    case Int: {
        long long x = 0;
        // Goes through 64 bits and then checks the range, so 3000000000 is refused instead of
        // being cut to 32 bits.
        if (!toSigned(v, &x) || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
            return false;
        *static_cast<int *>(to) = int(x);
        return true;
    }
    case UInt: {
        unsigned long long x = 0;
        if (!toUnsigned(v, &x) || x > std::numeric_limits<unsigned int>::max())
            return false;
        *static_cast<unsigned int *>(to) = unsigned(x);
        return true;
    }
    case LongLong:
        return toSigned(v, static_cast<long long *>(to));
    case ULongLong:
        return toUnsigned(v, static_cast<unsigned long long *>(to));
    case Double:
        return toFloating(v, static_cast<double *>(to));
    case Float: {
        double d = 0;
        if (!toFloating(v, &d))
            return false;
        // Refuses finite values that a float would lose entirely: 1e39 is above the largest float,
        // and 1e-50 would turn into zero. A real zero, infinities and NaN pass, and ordinary loss
        // of precision is accepted.
        if (std::isfinite(d) &&
            (std::fabs(d) > double(std::numeric_limits<float>::max()) || (d != 0 && float(d) == 0.0f)))
            return false;
        *static_cast<float *>(to) = float(d);
        return true;
    }
    case Char: {
        // Text gives its single character, so "7" becomes the character '7'. Numbers take the path
        // below and are read as a code unit, so 55 gives that same character.
        if (v.kind == Scalar::Text) {
            if (v.text.size() != 1)
                return false;
            *static_cast<ZnChar *>(to) = v.text.at(0);
            return true;
        }
        long long x = 0;
        if (!toSigned(v, &x) || x < 0 || x > 0xffff)
            return false;
        *static_cast<ZnChar *>(to) = ZnChar(char16_t(x));
        return true;
    }
    case String:
        *static_cast<ZnString *>(to) = textOf(fromId, v);
        return true;
    case ByteArray:
        *static_cast<ZnByteArray *>(to) = textOf(fromId, v).toUtf8();
        return true;
    // The canConvert check lets only text sources reach this case, so the text field is filled.
    case StringList:
        *static_cast<ZnList<ZnString> *>(to) = ZnList<ZnString>{v.text};
        return true;
    default:
        break;
    }
    return false;
}

// ---- ZnVariant ----------------------------------------------------------------------------

bool ZnVariant::isInline() const noexcept
{
    // Decides from the type alone where the value lives. No flag records the choice, so
    // construction, access and destruction must all reach the same answer through this test.
    const Interface *i = m_type.iface();
    return i && i->size <= sizeof m_inline && i->alignment <= 16;
}

// Expects that no value is held at this point, as nothing is destroyed first. The type must be set
// before isInline is asked, because that reads it.
void ZnVariant::construct(ZnMetaType type, const void *copy)
{
    m_type = type;
    if (!m_type.isValid())
        return;
    if (isInline()) {
        m_type.construct(m_inline, copy);
    } else {
        m_heap = m_type.create(copy);
        if (!m_heap)
            m_type = ZnMetaType();
    }
}

void ZnVariant::destroyValue() noexcept
{
    if (!m_type.isValid())
        return;
    if (isInline())
        m_type.destruct(m_inline);
    else
        m_type.destroy(m_heap);
    // Marks the variant as empty, which makes a second call, such as the destructor after clear(),
    // do nothing.
    m_type = ZnMetaType();
}

ZnVariant::ZnVariant(ZnMetaType type, const void *copy)
{
    construct(type, copy);
}

ZnVariant::ZnVariant(const ZnVariant &other)
{
    construct(other.m_type, other.constData());
}

// Leaves `other` invalid in both cases. An inline value has to be moved and its source then
// destroyed; a heap value only changes owner.
ZnVariant::ZnVariant(ZnVariant &&other) noexcept
{
    m_type = other.m_type;
    if (!m_type.isValid())
        return;
    if (isInline()) {
        m_type.iface()->moveCtr(m_inline, other.m_inline);
        other.destroyValue();
    } else {
        m_heap = other.m_heap;
        // Only the type is reset. Calling destroyValue on `other` would free the block that this
        // variant has just taken over.
        other.m_type = ZnMetaType();
    }
}

ZnVariant &ZnVariant::operator=(const ZnVariant &other)
{
    if (this != &other) {
        // The copy is complete before the old value is destroyed, so if copying throws, this
        // variant keeps what it had.
        ZnVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ZnVariant &ZnVariant::operator=(ZnVariant &&other) noexcept
{
    // Without this test a self-move would destroy the value before reading it.
    if (this != &other) {
        destroyValue();
        // After destroyValue there is nothing left to clean up, so the move constructor can build
        // the new state in place. It is noexcept, so the object cannot be left half built.
        new (this) ZnVariant(std::move(other));
    }
    return *this;
}

ZnVariant::~ZnVariant()
{
    destroyValue();
}

// TYPE must match the C++ type behind ID exactly, because the interface receives the address of v
// as an untyped pointer and copies from it.
#define ZN_VARIANT_CTOR(TYPE, ID)                                                                                      \
    ZnVariant::ZnVariant(TYPE v)                                                                                       \
    {                                                                                                                  \
        construct(ZnMetaType(ZnMetaType::ID), &v);                                                                     \
    }

ZN_VARIANT_CTOR(bool, Bool)
ZN_VARIANT_CTOR(int, Int)
ZN_VARIANT_CTOR(unsigned int, UInt)
ZN_VARIANT_CTOR(long long, LongLong)
ZN_VARIANT_CTOR(unsigned long long, ULongLong)
ZN_VARIANT_CTOR(double, Double)
ZN_VARIANT_CTOR(float, Float)
ZN_VARIANT_CTOR(ZnChar, Char)
ZN_VARIANT_CTOR(const ZnString &, String)
ZN_VARIANT_CTOR(const ZnByteArray &, ByteArray)
ZN_VARIANT_CTOR(const ZnList<ZnString> &, StringList)

#undef ZN_VARIANT_CTOR

ZnVariant::ZnVariant(ZnLatin1String v) : ZnVariant(ZnString(v)) {}

// Without this overload a string literal would select the bool constructor, since pointer to bool
// is a standard conversion and ranks above a user-defined one to ZnString.
ZnVariant::ZnVariant(const char *utf8) : ZnVariant(ZnString::fromUtf8(utf8)) {}

bool ZnVariant::canConvert(ZnMetaType target) const noexcept
{
    return ZnMetaType::canConvert(m_type, target);
}

// Changes the type even on failure: text "abc" converted to Int returns false and leaves an int
// with its default value. An invalid target clears the variant.
bool ZnVariant::convert(ZnMetaType target)
{
    if (!target.isValid()) {
        clear();
        return false;
    }
    // The conversion needs a constructed target object, and a separate one keeps the source intact
    // while it is being read.
    ZnVariant result(target);
    const bool ok =
        m_type.isValid() && result.isValid() && ZnMetaType::convert(m_type, constData(), target, result.data());
    if (!ok) {
        *this = ZnVariant(target); // a default value of the target
        return false;
    }
    *this = std::move(result);
    return true;
}

// Only strings and byte arrays can be null while valid; an int holding 0 is not null.
bool ZnVariant::isNull() const noexcept
{
    if (!m_type.isValid())
        return true;
    if (m_type.id() == ZnMetaType::String)
        return static_cast<const ZnString *>(constData())->isNull();
    if (m_type.id() == ZnMetaType::ByteArray)
        return static_cast<const ZnByteArray *>(constData())->isNull();
    return false;
}

void ZnVariant::clear() noexcept
{
    destroyValue();
}

const void *ZnVariant::constData() const noexcept
{
    if (!m_type.isValid())
        return nullptr;
    return isInline() ? static_cast<const void *>(m_inline) : m_heap;
}

void *ZnVariant::data() noexcept
{
    return const_cast<void *>(constData());
}

namespace {

// Backs the to... accessors below. An exact type match is copied directly; anything else goes
// through ZnMetaType::convert. An invalid variant or a failed conversion gives T{}, and `ok`,
// which may be null, tells that apart from a real zero.
template <typename T> T convertedValue(const ZnVariant &v, bool *ok)
{
    T out{};
    const ZnMetaType target = ZnMetaType::fromType<T>();
    bool good;
    if (v.metaType() == target) {
        out = *static_cast<const T *>(v.constData());
        good = true;
    } else {
        good = v.isValid() && ZnMetaType::convert(v.metaType(), v.constData(), target, &out);
        // A failed parse may have written to `out` already, so the default is restored.
        if (!good)
            out = T{};
    }
    if (ok)
        *ok = good;
    return out;
}

} // namespace

bool ZnVariant::toBool() const
{
    return convertedValue<bool>(*this, nullptr);
}
int ZnVariant::toInt(bool *ok) const
{
    return convertedValue<int>(*this, ok);
}
unsigned int ZnVariant::toUInt(bool *ok) const
{
    return convertedValue<unsigned int>(*this, ok);
}
long long ZnVariant::toLongLong(bool *ok) const
{
    return convertedValue<long long>(*this, ok);
}
unsigned long long ZnVariant::toULongLong(bool *ok) const
{
    return convertedValue<unsigned long long>(*this, ok);
}
double ZnVariant::toDouble(bool *ok) const
{
    return convertedValue<double>(*this, ok);
}
float ZnVariant::toFloat(bool *ok) const
{
    return convertedValue<float>(*this, ok);
}
ZnChar ZnVariant::toChar() const
{
    return convertedValue<ZnChar>(*this, nullptr);
}
ZnString ZnVariant::toString() const
{
    return convertedValue<ZnString>(*this, nullptr);
}
ZnByteArray ZnVariant::toByteArray() const
{
    return convertedValue<ZnByteArray>(*this, nullptr);
}
ZnList<ZnString> ZnVariant::toStringList() const
{
    return convertedValue<ZnList<ZnString>>(*this, nullptr);
}

// Variants of the same type use that type's own comparison, and numbers of different types compare
// by value. Text is not compared with numbers, so "1" and 1 differ, and two invalid variants are
// equal.
bool ZnVariant::equals(const ZnVariant &a, const ZnVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (a.metaType() == b.metaType())
        return a.metaType().equals(a.constData(), b.constData());
    // Bool and Char fall outside this range, so true does not equal the int 1.
    auto numeric = [](int id) { return id >= ZnMetaType::Int && id <= ZnMetaType::Float; };
    if (!numeric(a.typeId()) || !numeric(b.typeId()))
        return false;
    const Scalar x = scalarOf(a.typeId(), a.constData());
    const Scalar y = scalarOf(b.typeId(), b.constData());
    // One floating-point side makes both compare as double. A float is widened as it is, so 0.1f
    // differs from 0.1, while 2^53 + 1 as an integer rounds and equals the double 2^53.
    if (x.kind == Scalar::Floating || y.kind == Scalar::Floating) {
        double dx = 0, dy = 0;
        return toFloating(x, &dx) && toFloating(y, &dy) && dx == dy;
    }
    if (x.kind == Scalar::Signed && y.kind == Scalar::Signed)
        return x.s == y.s;
    unsigned long long ux = 0, uy = 0;
    // Reached when at least one side is unsigned. A negative value fails toUnsigned, so -1 does
    // not equal 4294967295 as it would under C++ integer promotion.
    return toUnsigned(x, &ux) && toUnsigned(y, &uy) && ux == uy;
}

// ---- streams ------------------------------------------------------------------------------

void ZnVariant::save(ZnDataStream &s) const
{
    // An invalid variant is written as a null name with no value after it, which load recognises.
    // Otherwise the type name comes first and the value follows.
    if (!isValid()) {
        s << ZnByteArray();
        return;
    }
    if (!m_type.hasRegisteredDataStreamOperators()) {
        s.setStatus(ZnDataStream::WriteFailed);
        return;
    }
    s << ZnByteArray(typeName());
    m_type.save(s, constData());
}

// Any earlier value is dropped at once, so the variant stays invalid if reading fails. User types
// are found by name and must therefore be registered before their values are loaded; an unknown
// name ends in ReadCorruptData.
void ZnVariant::load(ZnDataStream &s)
{
    clear();
    ZnByteArray name;
    s >> name;
    if (s.status() != ZnDataStream::Ok || name.isNull())
        return;
    const ZnMetaType type = ZnMetaType::fromName(name);
    if (!type.hasRegisteredDataStreamOperators()) {
        s.setStatus(ZnDataStream::ReadCorruptData);
        return;
    }
    // Reading goes into a separate default value, so a partly read one does not end up in this
    // variant.
    ZnVariant value(type);
    if (!value.isValid() || !type.load(s, value.data())) {
        s.setStatus(ZnDataStream::ReadCorruptData); // no-op when a read failed already
        return;
    }
    *this = std::move(value);
}

void ZnVariant::debugStream(ZnDebug &dbg) const
{
    ZnDebugStateSaver saver(dbg);
    if (!isValid()) {
        dbg.nospace() << "ZnVariant(Invalid)";
        return;
    }
    dbg.nospace() << "ZnVariant(" << typeName();
    // The value is printed only if its type has a debug operator; otherwise the output is just the
    // type name in parentheses.
    if (m_type.hasRegisteredDebugStreamOperator()) {
        dbg << ", ";
        m_type.debugStream(dbg, constData());
    }
    dbg << ')';
}

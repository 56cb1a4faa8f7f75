// Tables of pshufb masks that pack chosen bytes of a vector to its front,
// one mask per key (a set of lanes, or of lane lengths), for the UTF-8
// vector steps. Built at compile time.
#pragma once

namespace {

template <int Keys> struct PackTable {
    unsigned char bytes[Keys][16]; // the masks; 0x80 makes pshufb write zero
    unsigned char size[Keys];      // the bytes each keeps
};

// For each key, the mask that keeps the bytes `pick(key, keep)` names by
// calling keep(i) for byte i, in that order.
template <int Keys, typename Pick> constexpr PackTable<Keys> makePackTable(Pick pick)
{
    PackTable<Keys> t{};
    for (int key = 0; key < Keys; ++key) {
        int size = 0;
        pick(key, [&t, key, &size](int byte) { t.bytes[key][size++] = static_cast<unsigned char>(byte); });
        t.size[key] = static_cast<unsigned char>(size);
        for (int k = size; k < 16; ++k)
            t.bytes[key][k] = 0x80;
    }
    return t;
}

} // namespace

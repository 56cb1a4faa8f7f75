// ZnLinkedListData::shared_null: its binary layout, and that the library
// exports it to the programs that link it.

#include <zntext/stringref.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <dlfcn.h>

TEST(LinkedListData, SharedNullLayout)
{
    const ZnLinkedListData &d = ZnLinkedListData::shared_null;
    EXPECT_EQ(d.n, &d);
    EXPECT_EQ(d.p, &d);
    EXPECT_EQ(d.ref, -1);
    EXPECT_EQ(d.size, 0);
    EXPECT_EQ(d.sharable, 1u);

    // The layout other binaries rely on: two pointers, two 32-bit integers,
    // then the word holding the flag in its lowest bit.
    static_assert(offsetof(ZnLinkedListData, n) == 0, "next pointer first");
    static_assert(offsetof(ZnLinkedListData, p) == sizeof(void *), "previous pointer second");
    static_assert(offsetof(ZnLinkedListData, ref) == 2 * sizeof(void *), "reference count after the pointers");
    static_assert(offsetof(ZnLinkedListData, size) == 2 * sizeof(void *) + 4, "size after the count");
    static_assert(sizeof(ZnLinkedListData) == 2 * sizeof(void *) + 12 + (sizeof(void *) == 8 ? 4 : 0),
                  "no other members");
    unsigned char raw[sizeof(ZnLinkedListData)];
    std::memcpy(raw, &d, sizeof raw);
    const void *self = &d;
    EXPECT_EQ(std::memcmp(raw, &self, sizeof self), 0);
    EXPECT_EQ(std::memcmp(raw + sizeof self, &self, sizeof self), 0);
    const std::int32_t minusOne = -1, zero = 0;
    EXPECT_EQ(std::memcmp(raw + 2 * sizeof self, &minusOne, 4), 0);
    EXPECT_EQ(std::memcmp(raw + 2 * sizeof self + 4, &zero, 4), 0);
    std::uint32_t flagWord = 0;
    std::memcpy(&flagWord, raw + 2 * sizeof self + 8, 4);
    EXPECT_EQ(flagWord & 1u, 1u);
}

TEST(LinkedListData, SharedNullIsExported)
{
    // Found by its mangled name among the dynamic symbols, at the address
    // this program uses, and defined in a shared object (the library, or
    // this program's copy of it made by the dynamic linker).
    void *symbol = dlsym(RTLD_DEFAULT, "_ZN16ZnLinkedListData11shared_nullE");
    ASSERT_NE(symbol, nullptr) << dlerror();
    EXPECT_EQ(symbol, static_cast<const void *>(&ZnLinkedListData::shared_null));

    Dl_info info{};
    using Helper = int (*)(const ZnChar *, long long, ZnLatin1String, Zn::CaseSensitivity) noexcept;
    const Helper inLibrary = &ZnStringRef::compare_helper;
    ASSERT_NE(dladdr(reinterpret_cast<void *>(inLibrary), &info), 0);
    void *library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << info.dli_fname;
    EXPECT_NE(dlsym(library, "_ZN16ZnLinkedListData11shared_nullE"), nullptr)
        << "the library " << info.dli_fname << " does not export the sentinel";
    dlclose(library);
}

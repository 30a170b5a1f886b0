// SPDX-License-Identifier: MIT
// The shared library as a host sees it: loaded with dlopen, the factory found by name,
// every operation reached through the interface header alone; and its dynamic symbol
// table, which must export the factory and nothing else.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "guarded_frame.h"

namespace {

// Holds one dlopen handle for its lifetime. The code behind the factory, and behind any processor
// it makes, lives in the mapped library, so such a processor must be deleted before this object
// goes out of scope.
class LoadedLibrary {
public:
    // RTLD_NOW resolves every function reference here, so an unresolved symbol fails the load
    // instead of a later call. A failed load leaves a null handle and does not throw.
    LoadedLibrary() : handle_(dlopen(VP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* handle() const { return handle_; }
    // Needs a loaded handle: dlsym does not reject a null one on Linux but searches the global
    // scope.
    CreateVideoProcessorFn factory() const {
        return reinterpret_cast<CreateVideoProcessorFn>(dlsym(handle_, "CreateVideoProcessor"));
    }

private:
    void* handle_;
};

// Loads and drives every operation through the header.
TEST(HostLibrary, EveryOperation) {
    LoadedLibrary lib;
    ASSERT_NE(nullptr, lib.handle()) << dlerror();
    CreateVideoProcessorFn create = lib.factory();
    ASSERT_NE(nullptr, create);
    CPelkBaseVideoProcessor* p = create();
    ASSERT_NE(nullptr, p);

    // A line holds 2 x 32 = 64 picture bytes in a pitch of 80, which leaves 16 bytes between
    // lines.
    const int w = 32, h = 6, pitch = 2 * w + 16;
    vptest::GuardedFrame src(w, h, pitch), dst(w, h, pitch);
    for (int r = 0; r < h; ++r) memset(src.line(r), 10 * r, 2 * w);

    p->SetFormatTag(5);
    p->SetFrameSize(w, h);
    EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
    EXPECT_EQ(DI_S_OK, p->ReservedOp1());
    int32_t mode = 0;
    // Read before any mode is set, so this pins the mode a new processor starts in.
    EXPECT_EQ(DI_S_OK, p->GetProperty(DI_PROP_MODE, &mode));
    EXPECT_EQ(DI_MODE_BYPASS, mode);
    const int32_t line = DI_MODE_LINE_INTERPOLATE;
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &line));
    EXPECT_EQ(DI_S_OK, p->ReservedOp2());
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), pitch, pitch));
    // Lines 0..5 = 0, 10, 20, 30, 40, 50: odd lines 1 and 3 averaged, the last pair woven.
    const uint8_t expected[] = {0, 10, 20, 30, 40, 50};
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < 2 * w; ++x) ASSERT_EQ(expected[r], dst.line(r)[x]) << "line " << r;
    }
    // A null source is answered with DI_S_FALSE, not with an error code.
    EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(nullptr, dst.base(), pitch, pitch));
    EXPECT_EQ(DI_S_OK, p->FreeBuffers());
    // Must precede the end of the scope, where lib closes the library that holds the destructor.
    delete p;
}

// Exports the factory and nothing else.
TEST(HostLibrary, Exports) {
    std::ifstream file(VP_LIBRARY_PATH, std::ios::binary);
    ASSERT_TRUE(file) << VP_LIBRARY_PATH;
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    // Headers are copied out because the byte buffer promises no alignment for the ELF structs.
    memcpy(&eh, image.data(), sizeof eh);
    ASSERT_EQ(0, memcmp(eh.e_ident, ELFMAG, SELFMAG));
    ASSERT_EQ(ELFCLASS64, eh.e_ident[EI_CLASS]);
    auto section = [&](int i) {
        Elf64_Shdr sh;
        // Steps by the entry size the file states, not by sizeof.
        memcpy(&sh, image.data() + eh.e_shoff + static_cast<size_t>(i) * eh.e_shentsize, sizeof sh);
        return sh;
    };
    std::set<std::string> exported;
    bool sawDynsym = false;
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM) continue;
        sawDynsym = true;
        // For a symbol table, sh_link is the index of the section with its names.
        const Elf64_Shdr strtab = section(static_cast<int>(sh.sh_link));
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            memcpy(&sym, image.data() + sh.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, and the null entry at index 0 drops out with them.
            // Weak definitions count, since the dynamic linker can bind to them as well.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            exported.insert(std::string(image.data() + strtab.sh_offset + sym.st_name));
        }
    }
    // Tells a missing table apart from one that exports nothing.
    ASSERT_TRUE(sawDynsym);
    EXPECT_EQ(std::set<std::string>{"CreateVideoProcessor"}, exported);
}

}  // namespace

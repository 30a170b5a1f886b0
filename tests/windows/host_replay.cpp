// SPDX-License-Identifier: MIT
// A host as a Microsoft-built program sees the library: it loads the DLL, finds the
// factory by name and calls the ten operations by their slot in the object's table
// (slot k is entry k; slot 0, the deleting destructor, with flag 1). It replays the
// scripts recorded from the Linux library and requires identical results and frames,
// checks the interface's result codes, runs two threads on one processor and, on
// Windows, checks the DLL's export and import tables and its load entry point.
//
// Usage: vp_host_replay <script folder> [library]
// Built with VP_IMPLICIT_LINK, it is linked against the DLL's import library instead of
// loading it, as a host linked with VideoProcessor.lib is.
// Built natively as well, where the table follows the Itanium layout (two destructor
// entries, the operations one slot later), so the replay itself is checked on Linux.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <thread>
#endif

#include "replay_format.h"

// The host sees the processor only as an address whose first word is its table.
class CPelkBaseVideoProcessor;

#if defined(_WIN32) && defined(VP_IMPLICIT_LINK)
// Built against the import library: the loader maps the DLL before the host starts.
extern "C" __declspec(dllimport) CPelkBaseVideoProcessor* CreateVideoProcessor();
#endif

namespace {

// Interface constants, spelled out: the host knows the contract, not the header.
constexpr int32_t kOk = 0, kFalse = 1, kPointer = static_cast<int32_t>(0x80004003);
constexpr int32_t kPropMode = 0x20000001;
constexpr int32_t kPropFieldOrder = 0x20000002, kPropOutputRate = 0x20000003;
constexpr int32_t kPropNextField = 0x20000004, kPropDelay = 0x20000005;
constexpr int32_t kModeFirst = 0x20000000, kModeLast = 0x20000007;
constexpr int32_t kModeLineInterpolate = 0x20000002;

int g_failures = 0;

void Fail(const std::string& where, const std::string& what) {
    ++g_failures;
    if (g_failures <= 40) {
        std::printf("FAIL [%s] %s\n", where.c_str(), what.c_str());
    } else if (g_failures == 41) {
        std::printf("(further failures not shown)\n");
    }
}

std::string Hex(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

void ExpectEq(int32_t expected, int32_t actual, const std::string& where, const char* what) {
    if (expected != actual) {
        Fail(where, std::string(what) + ": expected " + Hex(expected) + ", got " + Hex(actual));
    }
}

// ---- The processor's table, slot by slot -------------------------------------------

using Processor = CPelkBaseVideoProcessor;
using CreateFn = Processor* (*)();
using DestroyFn = void* (*)(Processor*, unsigned);  // Microsoft scalar deleting destructor
using ItaniumDestroyFn = void (*)(Processor*);      // Itanium deleting destructor
using SetFormatTagFn = void (*)(Processor*, int32_t);
using SetFrameSizeFn = void (*)(Processor*, int32_t, int32_t);
using NoArgFn = int32_t (*)(Processor*);
using GetPropertyFn = int32_t (*)(Processor*, int32_t, int32_t*);
using SetPropertyFn = int32_t (*)(Processor*, int32_t, const void*);
using ProcessFrameFn = int32_t (*)(Processor*, const uint8_t*, uint8_t*, int32_t, int32_t);

// Entry of interface slot `slot` in the object's table.
template <typename Fn>
Fn SlotOf(Processor* p, int slot) {
#if defined(_WIN32)
    const int entry = slot;  // one destructor entry: slot k is entry k
#else
    const int entry = slot == 0 ? 1 : slot + 1;  // complete, then deleting destructor
#endif
    void* const* table;
    std::memcpy(&table, p, sizeof table);
    Fn fn;
    std::memcpy(&fn, &table[entry], sizeof fn);
    return fn;
}

void Destroy(Processor* p) {
#if defined(_WIN32)
    SlotOf<DestroyFn>(p, 0)(p, 1);
#else
    SlotOf<ItaniumDestroyFn>(p, 0)(p);
#endif
}
void SetFormatTag(Processor* p, int32_t tag) { SlotOf<SetFormatTagFn>(p, 1)(p, tag); }
void SetFrameSize(Processor* p, int32_t w, int32_t h) { SlotOf<SetFrameSizeFn>(p, 2)(p, w, h); }
int32_t AllocateBuffers(Processor* p) { return SlotOf<NoArgFn>(p, 3)(p); }
int32_t FreeBuffers(Processor* p) { return SlotOf<NoArgFn>(p, 4)(p); }
int32_t ReservedOp1(Processor* p) { return SlotOf<NoArgFn>(p, 5)(p); }
int32_t GetProperty(Processor* p, int32_t id, int32_t* v) { return SlotOf<GetPropertyFn>(p, 6)(p, id, v); }
int32_t SetProperty(Processor* p, int32_t id, const void* v) { return SlotOf<SetPropertyFn>(p, 7)(p, id, v); }
int32_t ReservedOp2(Processor* p) { return SlotOf<NoArgFn>(p, 8)(p); }
int32_t ProcessFrame(Processor* p, const uint8_t* s, uint8_t* d, int32_t sp, int32_t dp) {
    return SlotOf<ProcessFrameFn>(p, 9)(p, s, d, sp, dp);
}
int32_t SetMode(Processor* p, int32_t mode) { return SetProperty(p, kPropMode, &mode); }

// ---- Loading --------------------------------------------------------------------------

class Library {
public:
    explicit Library(const std::string& path) {
#if defined(_WIN32) && defined(VP_IMPLICIT_LINK)
        module_ = GetModuleHandleA(path.c_str());
        create_ = CreateVideoProcessor;
        linked_ = true;
#elif defined(_WIN32)
        module_ = LoadLibraryA(path.c_str());
        if (module_ != nullptr) create_ = reinterpret_cast<CreateFn>(
                reinterpret_cast<void (*)()>(GetProcAddress(module_, "CreateVideoProcessor")));
#else
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module_ != nullptr) create_ = reinterpret_cast<CreateFn>(dlsym(module_, "CreateVideoProcessor"));
#endif
    }
    ~Library() { Unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Unload() {
        if (module_ == nullptr || linked_) return true;
#if defined(_WIN32)
        const bool ok = FreeLibrary(module_) != 0;
#else
        const bool ok = dlclose(module_) == 0;
#endif
        module_ = nullptr;
        return ok;
    }
    CreateFn create() const { return create_; }
    bool loaded() const { return module_ != nullptr; }
#if defined(_WIN32)
    HMODULE module() const { return module_; }
#endif

private:
#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* module_ = nullptr;
#endif
    CreateFn create_ = nullptr;
    bool linked_ = false;
};

// ---- Replay ---------------------------------------------------------------------------

// First difference between two buffers, as line and byte of the frame layout.
std::string FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                            int32_t lines, int32_t pitch) {
    if (expected.size() != actual.size()) return "buffer sizes differ";
    size_t differing = 0, first = expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            if (differing++ == 0) first = i;
        }
    }
    if (differing == 0) return std::string();
    const size_t stride = static_cast<size_t>(pitch < 0 ? -static_cast<int64_t>(pitch) : pitch);
    size_t row = first / stride;
    if (pitch < 0) row = static_cast<size_t>(lines) - 1 - row;
    char text[160];
    std::snprintf(text, sizeof text, "%zu bytes differ, first at line %zu byte %zu (expected %u, got %u)", differing,
                  row, first % stride, expected[first], actual[first]);
    return text;
}

// True when the buffers of a frame record hold the lines and pitches it names, and
// those cover a frame of the processor's size, so a damaged script cannot make the
// library reach outside them.
bool FitsFrame(const vpreplay::FrameCall& call, int32_t width, int32_t height) {
    const bool inPlace = (call.flags & vpreplay::kInPlace) != 0;
    if (call.lines < 0 || call.source.size() != vpreplay::BufferBytes(call.lines, call.sourcePitch)) return false;
    if (inPlace ? (!call.destinationBefore.empty() || call.sourcePitch != call.destinationPitch)
                : call.destinationBefore.size() != vpreplay::BufferBytes(call.lines, call.destinationPitch)) {
        return false;
    }
    if (call.after.size() != (inPlace ? call.source.size() : call.destinationBefore.size())) return false;
    if (width <= 0 || height <= 0) return true;
    const uint64_t lineBytes = 2 * static_cast<uint64_t>(width);
    return call.lines >= height && vpreplay::BufferBytes(1, call.sourcePitch) >= lineBytes &&
           vpreplay::BufferBytes(1, call.destinationPitch) >= lineBytes;
}

bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
}

// Replays one script; false when it could not be read.
bool Replay(const Library& lib, const std::string& path, int* frames) {
    vpreplay::Reader in(path);
    if (!in.ok()) {
        Fail(path, "cannot read the script");
        return false;
    }
    constexpr uint64_t kBlobLimit = 64ull << 20;
    std::string label = path;
    Processor* p = nullptr;
    int32_t width = 0, height = 0;
    int record = 0;
    for (;;) {
        const uint32_t op = in.U32();
        if (!in.ok()) break;
        ++record;
        const std::string where = label + " #" + std::to_string(record);
        if (op == vpreplay::kEnd) {
            if (p != nullptr) Destroy(p);
            return true;
        }
        if (op == vpreplay::kLabel) {
            label = in.Text();
            record = 0;
            continue;
        }
        if (op == vpreplay::kCreate) {
            if (p != nullptr) Destroy(p);
            p = lib.create()();
            width = height = 0;
            if (p == nullptr) {
                Fail(where, "CreateVideoProcessor returned null");
                return false;
            }
            continue;
        }
        if (p == nullptr) {
            Fail(where, "operation without a processor");
            return false;
        }
        switch (op) {
            case vpreplay::kDestroy:
                Destroy(p);
                p = nullptr;
                break;
            case vpreplay::kSetFormatTag: SetFormatTag(p, in.I32()); break;
            case vpreplay::kSetFrameSize:
                width = in.I32();
                height = in.I32();
                SetFrameSize(p, width, height);
                break;
            case vpreplay::kAllocateBuffers: ExpectEq(in.I32(), AllocateBuffers(p), where, "AllocateBuffers"); break;
            case vpreplay::kFreeBuffers: ExpectEq(in.I32(), FreeBuffers(p), where, "FreeBuffers"); break;
            case vpreplay::kReservedOp1: ExpectEq(in.I32(), ReservedOp1(p), where, "ReservedOp1"); break;
            case vpreplay::kReservedOp2: ExpectEq(in.I32(), ReservedOp2(p), where, "ReservedOp2"); break;
            case vpreplay::kGetProperty: {
                const int32_t id = in.I32();
                const bool nullValue = in.U32() != 0;
                const int32_t result = in.I32(), value = in.I32();
                int32_t actual = vpreplay::kUnwrittenValue;
                ExpectEq(result, GetProperty(p, id, nullValue ? nullptr : &actual), where, "GetProperty result");
                ExpectEq(value, actual, where, "GetProperty value");
                break;
            }
            case vpreplay::kSetProperty: {
                const int32_t id = in.I32();
                const bool nullValue = in.U32() != 0;
                const int32_t value = in.I32(), result = in.I32();
                ExpectEq(result, SetProperty(p, id, nullValue ? nullptr : &value), where, "SetProperty result");
                break;
            }
            case vpreplay::kProcessFrame: {
                vpreplay::FrameCall call;
                call.lines = in.I32();
                call.sourcePitch = in.I32();
                call.destinationPitch = in.I32();
                call.flags = in.U32();
                call.result = in.I32();
                call.source = in.Blob(kBlobLimit);
                call.destinationBefore = in.Blob(kBlobLimit);
                call.after = in.Blob(kBlobLimit);
                if (!in.ok()) break;
                const bool inPlace = (call.flags & vpreplay::kInPlace) != 0;
                if (!FitsFrame(call, width, height)) {
                    Fail(where, "frame record does not fit the frame size");
                    Destroy(p);
                    return false;
                }
                std::vector<uint8_t>& written = inPlace ? call.source : call.destinationBefore;
                uint8_t* src = (call.flags & vpreplay::kNullSource)
                                   ? nullptr
                                   : vpreplay::LineZero(call.source, call.lines, call.sourcePitch);
                uint8_t* dst = (call.flags & vpreplay::kNullDestination) ? nullptr
                               : inPlace ? src
                                         : vpreplay::LineZero(call.destinationBefore, call.lines,
                                                              call.destinationPitch);
                ExpectEq(call.result, ProcessFrame(p, src, dst, call.sourcePitch, call.destinationPitch), where,
                         "ProcessFrame result");
                const std::string difference = FirstDifference(
                    call.after, written, call.lines, inPlace ? call.sourcePitch : call.destinationPitch);
                if (!difference.empty()) Fail(where, "frame: " + difference);
                ++*frames;
                break;
            }
            default: Fail(where, "unknown record " + std::to_string(op)); return false;
        }
        if (!in.ok()) break;
    }
    Fail(label, "script ends early or is damaged");
    if (p != nullptr) Destroy(p);
    return false;
}

// ---- The interface contract, independent of the scripts -----------------------------

void CheckInterface(const Library& lib) {
    const std::string where = "interface";
    Processor* p = lib.create()();
    if (p == nullptr) {
        Fail(where, "CreateVideoProcessor returned null");
        return;
    }
    int32_t value = 0;
    ExpectEq(kOk, GetProperty(p, kPropMode, &value), where, "GetProperty on a new processor");
    ExpectEq(kModeFirst, value, where, "initial mode");
    uint8_t frame[64] = {};
    ExpectEq(kFalse, ProcessFrame(p, nullptr, frame, 64, 64), where, "ProcessFrame, null source");
    ExpectEq(kFalse, ProcessFrame(p, frame, nullptr, 64, 64), where, "ProcessFrame, null destination");
    ExpectEq(kPointer, GetProperty(p, 0x1234, nullptr), where, "GetProperty, null value and unknown id");
    value = 77;
    ExpectEq(kFalse, GetProperty(p, 0x1234, &value), where, "GetProperty, unknown id");
    ExpectEq(77, value, where, "GetProperty, unknown id leaves the value");
    ExpectEq(kPointer, SetProperty(p, kPropMode, nullptr), where, "SetProperty, null value");
    ExpectEq(kFalse, SetMode(p, kModeFirst - 1), where, "SetProperty, mode below the range");
    ExpectEq(kFalse, SetMode(p, kModeLast + 1), where, "SetProperty, mode above the range");
    for (int32_t mode = kModeFirst; mode <= kModeLast; ++mode) {
        ExpectEq(kOk, SetMode(p, mode), where, "SetProperty, valid mode");
        ExpectEq(kOk, GetProperty(p, kPropMode, &value), where, "GetProperty");
        ExpectEq(mode, value, where, "mode read back");
    }
    // Field order (0 to 2) and output rate (0 or 1), both 0 at first; the next field and
    // the delay are read only.
    const struct {
        int32_t id, last;
        bool readOnly;
    } fieldProperties[] = {{kPropFieldOrder, 2, false}, {kPropOutputRate, 1, false}, {kPropNextField, 1, true},
                           {kPropDelay, 1, true}};
    for (const auto& f : fieldProperties) {
        const std::string name = "property " + Hex(f.id);
        value = -1;
        ExpectEq(kOk, GetProperty(p, f.id, &value), where, name.c_str());
        ExpectEq(0, value, where, (name + " on a new processor").c_str());
        ExpectEq(kPointer, GetProperty(p, f.id, nullptr), where, (name + ", null value").c_str());
        ExpectEq(kPointer, SetProperty(p, f.id, nullptr), where, (name + ", null value").c_str());
        for (int32_t v = -1; v <= f.last + 1; ++v) {
            const bool accepted = !f.readOnly && v >= 0 && v <= f.last;
            ExpectEq(accepted ? kOk : kFalse, SetProperty(p, f.id, &v), where, (name + " set").c_str());
        }
        ExpectEq(kOk, GetProperty(p, f.id, &value), where, name.c_str());
        ExpectEq(f.readOnly ? 0 : f.last, value, where, (name + " read back").c_str());
    }
    ExpectEq(kOk, ReservedOp1(p), where, "ReservedOp1");
    ExpectEq(kOk, ReservedOp2(p), where, "ReservedOp2");
    ExpectEq(kOk, AllocateBuffers(p), where, "AllocateBuffers");
    ExpectEq(kOk, FreeBuffers(p), where, "FreeBuffers");
    ExpectEq(kOk, FreeBuffers(p), where, "FreeBuffers again");
    Destroy(p);
}

// ---- Two threads on one processor ----------------------------------------------------

constexpr int kThreadW = 64, kThreadH = 16, kThreadPitch = 2 * kThreadW + 32;
constexpr int kReferenceFrames = 10;

void FillThreadSource(std::vector<uint8_t>& frame) {
    frame.assign(static_cast<size_t>(kThreadPitch) * kThreadH, 0);
    for (int y = 0; y < kThreadH; ++y) {
        for (int x = 0; x < 2 * kThreadW; ++x) {
            frame[static_cast<size_t>(y) * kThreadPitch + x] =
                static_cast<uint8_t>((y & 1) ? 200 - 3 * x + y : 40 + x * 5 + 7 * y);
        }
    }
}

void PrefillDestination(std::vector<uint8_t>& frame) {
    frame.assign(static_cast<size_t>(kThreadPitch) * kThreadH, 0x3C);
}

struct ThreadRun {
    Processor* processor = nullptr;
    const std::vector<uint8_t>* source = nullptr;
    // Every output a single thread saw for the still source, any mode, any frame.
    const std::vector<std::vector<uint8_t>>* allowed = nullptr;
    bool changesModes = false;
    int iterations = 0;
    int failures = 0;
};

bool IsAllowed(const ThreadRun& run, const std::vector<uint8_t>& output) {
    for (const std::vector<uint8_t>& a : *run.allowed) {
        if (a == output) return true;
    }
    return false;
}

// One thread's work: frames of the still source, each output one of the allowed ones;
// the mode-changing thread also switches modes and calls the unlocked operations.
void RunThread(ThreadRun* run) {
    std::vector<uint8_t> destination;
    uint32_t state = run->changesModes ? 12345u : 678u;
    for (int i = 0; i < run->iterations; ++i) {
        state = state * 1103515245u + 12345u;
        if (run->changesModes) {
            if (i % 5 == 0 && SetMode(run->processor, kModeFirst + static_cast<int32_t>((state >> 16) % 7)) != kOk) {
                ++run->failures;
            }
            int32_t mode = 0;
            if (GetProperty(run->processor, kPropMode, &mode) != kOk || mode < kModeFirst || mode > kModeLast) {
                ++run->failures;
            }
            SetFormatTag(run->processor, static_cast<int32_t>(state));
            SetFrameSize(run->processor, kThreadW, kThreadH);  // same size: no reset
            if (ReservedOp1(run->processor) != kOk || ReservedOp2(run->processor) != kOk) ++run->failures;
        }
        PrefillDestination(destination);
        if (ProcessFrame(run->processor, run->source->data(), destination.data(), kThreadPitch, kThreadPitch) != kOk) {
            ++run->failures;
        }
        if (!IsAllowed(*run, destination)) ++run->failures;
    }
}

#if defined(_WIN32)
DWORD WINAPI ThreadEntry(LPVOID run) {
    RunThread(static_cast<ThreadRun*>(run));
    return 0;
}
#endif

void RunConcurrently(ThreadRun* a, ThreadRun* b) {
#if defined(_WIN32)
    HANDLE threads[2] = {CreateThread(nullptr, 0, ThreadEntry, a, 0, nullptr),
                         CreateThread(nullptr, 0, ThreadEntry, b, 0, nullptr)};
    for (HANDLE& t : threads) {
        if (t == nullptr) {
            Fail("two threads", "CreateThread failed");
            return;
        }
    }
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
#else
    std::thread ta(RunThread, a), tb(RunThread, b);
    ta.join();
    tb.join();
#endif
}

void CheckTwoThreads(const Library& lib) {
    const std::string where = "two threads";
    std::vector<uint8_t> source;
    FillThreadSource(source);
    // What a single thread gets for the still source: every mode, the first frames after
    // a reset. The outputs must have settled by the last frame, or the check below
    // would not cover a long run in one mode.
    std::vector<std::vector<uint8_t>> allowed;
    for (int32_t mode = kModeFirst; mode <= kModeLast; ++mode) {
        Processor* p = lib.create()();
        if (p == nullptr) return Fail(where, "CreateVideoProcessor returned null");
        SetFrameSize(p, kThreadW, kThreadH);
        SetMode(p, mode);
        std::vector<uint8_t> destination, previous;
        for (int i = 0; i < kReferenceFrames; ++i) {
            PrefillDestination(destination);
            ProcessFrame(p, source.data(), destination.data(), kThreadPitch, kThreadPitch);
            allowed.push_back(destination);
            if (i + 1 == kReferenceFrames && destination != previous) {
                Fail(where, "output for a still source has not settled, mode " + Hex(mode));
            }
            previous = destination;
        }
        FreeBuffers(p);
        Destroy(p);
    }

    Processor* p = lib.create()();
    if (p == nullptr) return Fail(where, "CreateVideoProcessor returned null");
    SetFrameSize(p, kThreadW, kThreadH);
    SetMode(p, kModeLineInterpolate);
    ThreadRun a, b;
    a.processor = b.processor = p;
    a.source = b.source = &source;
    a.allowed = b.allowed = &allowed;
    a.iterations = b.iterations = 3000;
    b.changesModes = true;
    RunConcurrently(&a, &b);
    if (a.failures != 0 || b.failures != 0) {
        Fail(where,
             std::to_string(a.failures + b.failures) + " results or frames not among those of a single thread");
    }
    FreeBuffers(p);
    Destroy(p);
}

#if defined(_WIN32)
// ---- The DLL's image: export and import tables, load entry point ---------------------

bool EqualNoCase(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

void CheckImage(const Library& lib) {
    const std::string where = "image";
    const auto* base = reinterpret_cast<const uint8_t*>(lib.module());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64) Fail(where, "not an x86-64 image");
    // Loadable at any address, with data never executable, as hosts expect of a DLL.
    const WORD wanted = IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_NX_COMPAT |
                        IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA;
    if ((nt->OptionalHeader.DllCharacteristics & wanted) != wanted) {
        Fail(where, "DLL characteristics " + Hex(nt->OptionalHeader.DllCharacteristics));
    }
    const IMAGE_DATA_DIRECTORY* dirs = nt->OptionalHeader.DataDirectory;

    // Exports: CreateVideoProcessor by name and nothing else, by name or by ordinal.
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dirs[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    DWORD used = 0;
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) used += functions[i] != 0 ? 1 : 0;
    if (exports->NumberOfNames != 1 || used != 1) {
        Fail(where, "exports " + std::to_string(used) + " entries, " + std::to_string(exports->NumberOfNames) +
                              " by name; expected CreateVideoProcessor alone");
    } else {
        const char* name = reinterpret_cast<const char*>(base + names[0]);
        if (std::strcmp(name, "CreateVideoProcessor") != 0) Fail(where, std::string("exports ") + name);
        const void* byName = base + functions[ordinals[0]];
        if (byName != reinterpret_cast<const void*>(lib.create())) {
            Fail(where, "GetProcAddress disagrees with the export table");
        }
    }

    // Imports: the C runtime DLL and kernel32 only, nothing delay-loaded.
    const auto* imports =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    int count = 0;
    for (; imports->Name != 0; ++imports, ++count) {
        const char* name = reinterpret_cast<const char*>(base + imports->Name);
        if (!EqualNoCase(name, "msvcrt.dll") && !EqualNoCase(name, "kernel32.dll")) {
            Fail(where, std::string("imports ") + name);
        }
    }
    if (count == 0) Fail(where, "no import table");
    if (dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0) Fail(where, "delay-loaded imports");

    // The load entry point accepts every notification.
    using EntryFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    EntryFn entry = reinterpret_cast<EntryFn>(const_cast<uint8_t*>(base) + nt->OptionalHeader.AddressOfEntryPoint);
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}) {
        if (entry(lib.module(), reason, nullptr) != TRUE) {
            Fail(where, "load entry point refuses notification " + std::to_string(reason));
        }
    }
}

// Bytes in use on the C runtime's heap, which the DLL and this host share.
uint64_t HeapBytesInUse() {
    _HEAPINFO entry = {};
    uint64_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
}

// Slot 0 with flag 1 releases the object: a processor occupies the heap while it
// lives, and a long run of create and destroy leaves the heap as it was.
void CheckDestructorReleases(const Library& lib) {
    const std::string where = "destructor";
    const uint64_t before = HeapBytesInUse();
    Processor* p = lib.create()();
    if (p == nullptr) return Fail(where, "CreateVideoProcessor returned null");
    const uint64_t living = HeapBytesInUse() - before;
    Destroy(p);
    if (living < 64) Fail(where, "a processor occupies " + std::to_string(living) + " heap bytes");
    constexpr int kRounds = 5000;
    for (int i = 0; i < kRounds; ++i) {
        p = lib.create()();
        if (p == nullptr) return Fail(where, "CreateVideoProcessor returned null");
        Destroy(p);
    }
    const uint64_t after = HeapBytesInUse();
    if (after > before + kRounds * 8) {
        Fail(where, std::to_string(after - before) + " heap bytes still in use after " +
                              std::to_string(kRounds) + " processors were destroyed");
    }
}
#endif

#if defined(_WIN32)
// A fault in any thread ends the run with a failure, whatever the system would do with
// an unhandled exception (under Wine: start a debugger and exit with success).
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::printf("FAIL crash: exception 0x%08lX at %p\n", info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    SetUnhandledExceptionFilter(ReportCrash);
#endif
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <script folder> [library]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
#if defined(_WIN32)
    const std::string path = argc == 3 ? argv[2] : "VideoProcessor.dll";
#else
    const std::string path = argc == 3 ? argv[2] : "libVideoProcessor.so";
#endif
    Library lib(path);
    if (lib.create() == nullptr || !lib.loaded()) {
        std::printf("FAIL cannot load %s or find CreateVideoProcessor in it\n", path.c_str());
        return 1;
    }
#if defined(_WIN32)
    CheckImage(lib);
    CheckDestructorReleases(lib);
#endif
    CheckInterface(lib);
    int frames = 0;
    for (const char* script : {"interface.vpr", "modes.vpr", "sequences.vpr", "fields.vpr", "random.vpr"}) {
        // The random calls of a campaign, when the generator wrote them.
        if (std::string(script) == "random.vpr" && !FileExists(folder + "/" + script)) continue;
        const int before = g_failures;
        Replay(lib, folder + "/" + script, &frames);
        std::printf("%s: %s\n", script, g_failures == before ? "identical" : "DIFFERS");
    }
    std::printf("replayed %d frames\n", frames);
    CheckTwoThreads(lib);
    if (!lib.Unload()) Fail("unload", "the library refused to unload");
    std::printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    return g_failures == 0 ? 0 : 1;
}

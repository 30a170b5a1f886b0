// SPDX-License-Identifier: MIT
// The mode table: one row per deinterlacing mode, holding every fact about a mode that the
// processor needs (its value and name, the field it keeps, whether it keeps a history, its
// delay, the sizes it keeps a history at, its state and the release of that state, its run
// function). The processor asks the table and nothing else; no switch over modes exists
// outside it.
//
// Adding a mode:
//   1. Give it a value in interface/VideoProcessor.h (the values stay contiguous) and its
//      name in interface/VideoProcessorHost.h's kModeNames, where the rows take it from.
//   2. A mode without history is a kernel of the table: a row naming that kernel is all.
//   3. A mode with history gets its files: <name>_mode.h declaring its state struct (every
//      pointer null or owning an AlignedAlloc block, a `Release()` that releases every block
//      and leaves the struct as value-initialised) and its run function; <name>_mode.cpp
//      defining them (listed in cmake/VpLibrarySources.cmake); the sizes it covers in
//      mode_geometry.h. The state must fit kModeStateBytes (a static_assert says so); the
//      run function allocates the state's buffers on the first frame that needs them.
//   4. Add its row to kModeTable in mode_rows.cpp, in value order, through HistoryRow<State>.
#ifndef VP_DEINTERLACE_MODE_TABLE_H
#define VP_DEINTERLACE_MODE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "common/worker_pool.h"
#include "interface/VideoProcessorHost.h"
#include "kernels/dsp.h"
#include "kernels/kernel.h"

namespace vp {

struct ModeRow;

// Room for the state of the mode in force in one stream.
constexpr size_t kModeStateBytes = 256;

// One stream of frames: the frame counter and the state of the mode that runs on it. The
// state belongs to the row in `owner` (null: none, the storage holds nothing).
struct ModeStream {
    int32_t frameCount = 0;
    const ModeRow* owner = nullptr;
    alignas(std::max_align_t) unsigned char storage[kModeStateBytes] = {};
};

// The state of type State held in `stream`; the caller knows that the stream's owner made it.
template <class State>
State& StateOf(ModeStream& stream) {
    static_assert(sizeof(State) <= kModeStateBytes, "a mode's state must fit kModeStateBytes");
    static_assert(alignof(State) <= alignof(std::max_align_t), "a mode's state must fit the storage's alignment");
    static_assert(std::is_trivially_destructible<State>::value, "a mode's state is released by its Release()");
    return *std::launder(reinterpret_cast<State*>(stream.storage));
}
template <class State>
const State& StateOf(const ModeStream& stream) {
    return StateOf<State>(const_cast<ModeStream&>(stream));
}

// One frame as the mode sees it (the field-order view already applied): width and height
// are the processor's, the height that of the view.
struct FrameView {
    const uint8_t* source;
    uint8_t* destination;
    int width;
    int height;
    int sourcePitch;
    int destinationPitch;
    // The kept field is the earlier one of its frame in time.
    bool earlierField;
    // The slice workers the call may use; null: the calling thread alone.
    WorkerPool* workers = nullptr;
};

// The field of the frame, as it is, that a mode keeps unchanged.
enum class KeptField {
    kNone,       // every line is treated alike
    kEvenLines,  // the top field
    kOddLines,   // the bottom field
};

// A mode's frame on one stream: 0, or DI_E_POINTER when it could not produce the frame
// (destination untouched), or DI_S_FALSE.
using ModeRunFn = int32_t (*)(ModeStream& stream, const KernelTable& kernels, const FrameView& frame);

struct ModeRow {
    int32_t value;
    const char* name;
    KeptField keeps;
    // The mode counts frames and keeps a state from one frame to the next.
    bool keepsHistory;
    // Frames by which the output lags the input, at a size the mode covers.
    int32_t delay;
    // The sizes at which the mode keeps a history; null for a mode without history.
    bool (*covers)(int width, int height);
    // A mode without history: the kernel that makes its whole output.
    KernelFn KernelTable::*kernel;
    // A mode with history: its frame, with its state made in the stream beforehand.
    ModeRunFn run;
    // Makes an empty state in a stream's storage; releases every block of that state.
    void (*makeState)(ModeStream& stream);
    void (*releaseState)(ModeStream& stream);
    // What the host's AllocateBuffers does to a state the stream holds; null: nothing.
    void (*onAllocateBuffers)(ModeStream& stream);
};

// The row of a mode value, or null for a value that is no mode.
const ModeRow* FindMode(int32_t value);

// The kernel of `table` that a mode without history runs (the frame copy for the others).
KernelFn SelectCopyKernel(const KernelTable& table, int32_t mode);

// Releases the state a stream holds and restarts its count.
void ReleaseStream(ModeStream& stream);

// Runs one frame of the mode `row` on a stream: a mode without history is its kernel; a
// mode with history first makes its state if the stream holds another mode's.
int32_t RunModeFrame(const ModeRow& row, ModeStream& stream, const KernelTable& kernels, const FrameView& frame);

// Row parts of a mode with history whose state is State.
template <class State>
void MakeState(ModeStream& stream) {
    new (stream.storage) State{};
}
template <class State>
void ReleaseState(ModeStream& stream) {
    StateOf<State>(stream).Release();
}

// A mode's name as hosts know it: the installed host header's list is the one place mode
// names are written; null for a value the list lacks (mode_rows.cpp refuses to build then).
constexpr const char* HostModeName(int32_t value) {
    for (const vphost::ModeName& m : vphost::kModeNames) {
        if (m.value == value) return m.name;
    }
    return nullptr;
}

// The row of a mode with history whose state is State.
template <class State>
constexpr ModeRow HistoryRow(int32_t value, KeptField keeps, int32_t delay, bool (*covers)(int width, int height),
                             ModeRunFn run, void (*onAllocateBuffers)(ModeStream& stream) = nullptr) {
    return {value, HostModeName(value), keeps, true, delay, covers, nullptr, run, &MakeState<State>,
            &ReleaseState<State>, onAllocateBuffers};
}

// The row of a mode without history: one kernel of the table.
constexpr ModeRow KernelRow(int32_t value, KeptField keeps, KernelFn KernelTable::*kernel) {
    return {value, HostModeName(value), keeps, false, 0, nullptr, kernel, nullptr, nullptr, nullptr, nullptr};
}

// The state of type State that a stream holds, or null when it holds another mode's or none.
template <class State>
const State* HeldState(const ModeStream& stream) {
    return stream.owner != nullptr && stream.owner->releaseState == &ReleaseState<State> ? &StateOf<State>(stream)
                                                                                          : nullptr;
}

}  // namespace vp

#endif  // VP_DEINTERLACE_MODE_TABLE_H

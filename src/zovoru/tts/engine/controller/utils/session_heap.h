// The heap prepared at load for the first synthesis session.
//
// The first session after loading works in several megabytes of heap that
// nothing has touched yet (the buffers of parameter generation and of the
// vocoder), and each of its pages costs a page fault when it is first
// written: on a virtual machine some 13 microseconds each, about as long as
// the rest of the first sentence's way to its first audio. Later sessions
// find those pages in the heap again. PrepareHeapForSessions lets the
// allocator serve blocks of less than twice kSessionHeapBytes from the heap
// and keep up to twice that free in it, and makes kSessionHeapBytes of the
// calling thread's heap resident in one call, so that the first session
// finds its pages in place as the later ones do. It costs about a
// millisecond and the resident memory of those pages.
//
// The allocator gives each thread a heap (arena) of its own: the pages are
// made ready only for the thread that calls it, so it is called on the
// thread that will run the sessions, once the voice is loaded and before
// the first session (the synthesis service's worker while it waits for its
// first utterance; a program that synthesizes on its main thread, there).
// Giving the heap's free pages back to the system (malloc_trim) afterwards
// would undo it.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_H_

#include <cstddef>

namespace zovoru {
namespace tts {

constexpr size_t kSessionHeapBytes = size_t{4} << 20;

// Prepares the calling thread's heap as above; only the first call on each
// thread does anything. Where the allocator or the kernel lacks the means,
// the heap stays as it was.
void PrepareHeapForSessions();

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_H_

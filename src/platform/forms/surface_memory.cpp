#include "platform/forms/surface_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// A window-sized surface is megabytes of fresh memory, and each 4 KB page of
// it costs a page fault on first touch: asked for in 2 MB pages where the
// system allows, a full-screen surface comes up in a few faults, not a
// thousand. Only whole 2 MB pages inside the image are asked for, so no more
// is resident than the image itself.
QImage freshSurface(QSize size) {
  constexpr size_t hugePage = size_t{2} << 20;
  const qsizetype bytesPerLine = qsizetype{size.width()} * 4;
  const size_t bytes = (static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height()) + 4095) & ~size_t{4095};
  if (bytes < hugePage) return QImage(size, QImage::Format_RGB32);
  void* region = mmap(nullptr, bytes + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return QImage(size, QImage::Format_RGB32);
  // the slack before and after the aligned pixels is never touched, so never
  // resident; left mapped, it spares the other threads' CPUs a TLB flush
  const auto start = reinterpret_cast<std::uintptr_t>(region);
  void* pixels = reinterpret_cast<void*>((start + hugePage - 1) & ~(hugePage - 1));
  madvise(pixels, bytes, MADV_HUGEPAGE);
  struct Mapping {
    void* at;
    size_t length;
  };
  return QImage(
      static_cast<uchar*>(pixels), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
      [](void* m) {
        auto* mapping = static_cast<Mapping*>(m);
        munmap(mapping->at, mapping->length);
        delete mapping;
      },
      new Mapping{region, bytes + hugePage});
}

}  // namespace platform

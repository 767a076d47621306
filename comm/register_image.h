#pragma once
// The register images: one mirror of 150,000 16-bit registers per device slot,
// indexed by the register-image address of a request. Words are in host order;
// a 32-bit value takes two registers, high word first.
//
// Workers write replies in while pages, the logger and the file readers read
// whenever they like. Each word is an atomic, so no word is ever torn; and a
// reply's words go in as one write (CopyIn, Set32): each image counts its
// writes in a sequence number, odd while a write is under way, and the
// readers of several words (CopyOut, Get32 and the copy of several ranges)
// read again when a write began or ended meanwhile. A value read through them
// is therefore never made of two replies: a 32-bit value has both words from
// one poll. A reader that keeps meeting writes takes the writers' lock for
// its copy, so it is never starved; writers only ever wait for one copy.
//
// Each register also remembers where its word came from since the image was
// last cleared. It is read (Held) when it came from the device's reply, from a
// settings file that carries it, or from the operator's edit: a page never
// writes a block to a device while some of it was not read, since the zeros
// of an untouched image are not what the device holds. It is filled (Filled)
// when it holds a value at all: every read word, and also the values a load
// stored that are no reading of the device (the defaults written for a
// missing settings file, a word a file changes only in part), which the pages
// show but no Write sends. A Read that did not get a block makes that block
// unread and unfilled again (Unhold), its words kept: what the device holds
// there is no longer known.
//
// It is live when the device itself sent it since its link last came up: a
// reply stores its words live (CopyInReply); any other store (a file, an
// edit, an echo of what a page sends) makes its words not live, and so does
// a Read that did not get them (Unhold, or NoteRefused for a poll the device
// answered with an exception). When the link goes down or a connection is
// tried again (ForgetLive), no word is live until the device sends it again;
// an image cleared or moved to another slot holds no live word either. The
// read marks stay as they were through all this, so the rule for Writes
// above is not changed by it. The trend logger marks a device's minute
// online only while every word its rows take is live. A block the device
// refused with an exception since the link came up, and has not sent since,
// is marked refused (NoteRefused), so that a block it refuses for good can
// be named.
//
// An image is 300 KB, most of which a device never uses. Each image knows
// which parts of it (4 KB of words each) were written since it was last
// cleared, and clearing it or moving it to another slot touches only those:
// the rest of its memory, and the whole image of a slot that no device uses,
// is never brought in.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

constexpr int kMaxDevices = 100;
constexpr int kRegisterCount = 150000;

class RegisterImage {
 public:
  // Out-of-range registers read as 0 and ignore writes.
  uint16_t Get(int reg) const {
    return InRange(reg) ? words_[reg].load(std::memory_order_relaxed) : 0;
  }
  // One word on its own; a value of several words goes in with Set32 or
  // CopyIn.
  void Set(int reg, uint16_t value) {
    if (!InRange(reg)) return;
    ClearMark(live_, reg);
    words_[reg].store(value, std::memory_order_relaxed);
    MarkHeld(reg);
    MarkWritten(reg);
  }
  // 32-bit value at reg (high word) and reg + 1 (low word), both words of
  // one write.
  uint32_t Get32(int reg) const {
    uint16_t w[2];
    CopyOut(reg, w, 2);
    return (uint32_t(w[0]) << 16) | w[1];
  }
  void Set32(int reg, uint32_t value) {
    const uint16_t w[2] = {uint16_t(value >> 16), uint16_t(value & 0xFFFF)};
    CopyIn(reg, w, 2);
  }
  // Copies n registers starting at reg, all of them as one write left them;
  // the part outside the image reads as 0 (CopyOut) or is dropped (CopyIn).
  void CopyOut(int reg, uint16_t* dst, int n) const {
    const Range range{reg, n, dst};
    CopyOut(std::span<const Range>(&range, 1));
  }
  void CopyIn(int reg, const uint16_t* src, int n) {
    WriteSection write(*this);
    for (int i = 0; i < n; ++i)
      if (InRange(reg + i)) {
        ClearMark(live_, reg + i);
        words_[reg + i].store(src[i], std::memory_order_release);
        MarkHeld(reg + i);
        MarkWritten(reg + i);
      }
  }
  // The words of the device's reply: read, and live until the link goes
  // down (see ForgetLive) or a Read fails to get them.
  void CopyInReply(int reg, const uint16_t* src, int n) {
    WriteSection write(*this);
    for (int i = 0; i < n; ++i)
      if (InRange(reg + i)) {
        words_[reg + i].store(src[i], std::memory_order_release);
        MarkHeld(reg + i);
        ClearMark(refused_, reg + i);
        SetMark(live_, reg + i);
        MarkWritten(reg + i);
      }
  }
  // How a store marks its registers.
  enum class Mark {
    Read,      // a reply, a file that carries the words, an edit
    NotRead,   // values that are no reading of the device: filled, not read
    KeepRead,  // filled; read only where the register already was
  };
  // Several ranges stored as one write, each with its mark.
  struct Store {
    int first = 0;
    int count = 0;
    const uint16_t* src = nullptr;
    Mark mark = Mark::Read;
  };
  void CopyIn(std::span<const Store> stores) {
    WriteSection write(*this);
    for (const Store& s : stores)
      for (int i = 0; i < s.count; ++i)
        if (InRange(s.first + i)) {
          ClearMark(live_, s.first + i);
          words_[s.first + i].store(s.src[i], std::memory_order_release);
          if (s.mark == Mark::Read) MarkHeld(s.first + i);
          else if (s.mark == Mark::NotRead) MarkFilledOnly(s.first + i);
          else MarkFilled(s.first + i);
          MarkWritten(s.first + i);
        }
  }
  // Several ranges copied at one instant: no write falls between them.
  struct Range {
    int first = 0;
    int count = 0;
    uint16_t* dst = nullptr;
  };
  void CopyOut(std::span<const Range> ranges) const {
    // A few attempts without any lock; a copy that keeps meeting writes
    // (a worker storing replies back to back) is then made under the
    // writers' lock.
    for (int attempt = 0; attempt < kLockFreeAttempts; ++attempt) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      if (before & 1) continue;  // a write is under way
      // Acquire loads: the sequence read after them is not read before them.
      for (const Range& r : ranges) Load(r, std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) == before) return;
    }
    std::lock_guard<std::mutex> lock(writers_);
    for (const Range& r : ranges) Load(r, std::memory_order_relaxed);
  }
  // Every word 0 and no register read, filled, live or refused; only the
  // parts written since the last Clear are touched.
  void Clear() {
    WriteSection write(*this);
    ClearWritten();
  }

  // What an image holds, for a device that moves to another slot: the
  // filled words of the parts written since the last Clear, with their
  // marks; every other word reads as 0.
  struct Contents {
    std::vector<int> chunks;
    std::vector<uint16_t> words;            // kChunkWords a part (fewer for the last)
    std::vector<uint32_t> held, filled;     // the marks of those words
  };
  Contents Save() const {
    std::lock_guard<std::mutex> lock(writers_);
    Contents c;
    for (int i = 0; i < kChunks; ++i) {
      if (!(written_[i >> 6].load(std::memory_order_acquire) >> (i & 63) & 1)) continue;
      const Chunk chunk = ChunkAt(i);
      c.chunks.push_back(i);
      for (int m = chunk.firstMark; m < chunk.firstMark + chunk.marks; ++m) {
        c.held.push_back(held_[m].load(std::memory_order_relaxed));
        c.filled.push_back(filled_[m].load(std::memory_order_relaxed));
      }
      for (int r = chunk.first; r < chunk.first + chunk.count; ++r) {
        const bool filled = filled_[r >> 5].load(std::memory_order_relaxed) >> (r & 31) & 1;
        c.words.push_back(filled ? words_[r].load(std::memory_order_relaxed) : uint16_t(0));
      }
    }
    return c;
  }
  // The image becomes what Save took: the same words, read where they were
  // read and filled where they were filled; none of them live (the device
  // has not sent them on the link it has in its new slot).
  void Restore(const Contents& c) {
    WriteSection write(*this);
    ClearWritten();
    size_t word = 0, mark = 0;
    for (int i : c.chunks) {
      const Chunk chunk = ChunkAt(i);
      for (int r = chunk.first; r < chunk.first + chunk.count; ++r)
        words_[r].store(c.words[word++], std::memory_order_release);
      for (int m = chunk.firstMark; m < chunk.firstMark + chunk.marks; ++m, ++mark) {
        filled_[m].store(c.filled[mark], std::memory_order_release);
        held_[m].store(c.held[mark], std::memory_order_release);
      }
      written_[i >> 6].fetch_or(uint64_t(1) << (i & 63), std::memory_order_release);
    }
  }
  // True when every register of reg .. reg + n - 1 is inside the image and
  // was read since the last Clear (or Unhold). Words copied out after a
  // true answer are those of the store that marked them, or of a later one.
  bool Held(int reg, int n) const { return AllMarked(held_, reg, n); }
  // True when every register of reg .. reg + n - 1 is inside the image and
  // holds a value stored since the last Clear (or Unhold), read or not.
  bool Filled(int reg, int n) const { return AllMarked(filled_, reg, n); }
  // Marks reg .. reg + n - 1 (the part inside the image) as never stored,
  // keeping their words.
  void Unhold(int reg, int n) {
    for (int r = std::max(reg, 0); r < std::min(reg + std::max(n, 0), kRegisterCount); ++r) {
      ClearMark(live_, r);
      held_[r >> 5].fetch_and(~(1u << (r & 31)), std::memory_order_relaxed);
      filled_[r >> 5].fetch_and(~(1u << (r & 31)), std::memory_order_relaxed);
    }
  }

  // True when every register of reg .. reg + n - 1 is inside the image and
  // was sent by the device since its link last came up, and no Read failed
  // to get it since. Words copied out after a true answer are those of the
  // reply that marked them, or of a later one.
  bool Live(int reg, int n) const { return AllMarked(live_, reg, n); }
  // The device answered a Read of reg .. reg + n - 1 with an exception: not
  // live, and refused until the device sends them or its link goes down.
  void NoteRefused(int reg, int n) {
    std::lock_guard<std::mutex> lock(writers_);
    for (int r = std::max(reg, 0); r < std::min(reg + std::max(n, 0), kRegisterCount); ++r) {
      ClearMark(live_, r);
      SetMark(refused_, r);
      MarkWritten(r);
    }
  }
  bool Refused(int reg) const { return InRange(reg) && Marked(refused_, reg); }
  // The device acknowledged a Write of `sent` (host order) at reg .. reg +
  // n - 1: the words the image still holds as sent are what the device now
  // holds, live as if it had sent them; a word changed since is left as it is.
  void ConfirmWrite(int reg, const uint16_t* sent, int n) {
    std::lock_guard<std::mutex> lock(writers_);
    for (int i = 0; i < n; ++i)
      if (InRange(reg + i) && words_[reg + i].load(std::memory_order_relaxed) == sent[i]) {
        ClearMark(refused_, reg + i);
        SetMark(live_, reg + i);
      }
  }
  // The first refused register of reg .. reg + n - 1 (the part inside the
  // image), or -1 when there is none. A refused register is not live.
  int FirstRefused(int reg, int n) const {
    const int end = std::min(reg + std::max(n, 0), kRegisterCount);
    for (int r = std::max(reg, 0); r < end;) {
      const int low = r & 31;
      const int high = std::min(32, low + (end - r));
      const uint32_t mask = (high == 32 ? ~0u : (1u << high) - 1) & ~((1u << low) - 1);
      if (const uint32_t bits = refused_[r >> 5].load(std::memory_order_acquire) & mask)
        return (r & ~31) + std::countr_zero(bits);
      r += high - low;
    }
    return -1;
  }
  // The link went down, or a connection is tried again: no word is live or
  // refused any more. The words and their read marks stay.
  void ForgetLive() {
    std::lock_guard<std::mutex> lock(writers_);
    liveEpoch_.fetch_add(1, std::memory_order_acq_rel);
    for (int c = 0; c < kChunks; ++c) {
      if (!(written_[c >> 6].load(std::memory_order_acquire) >> (c & 63) & 1)) continue;
      const Chunk chunk = ChunkAt(c);
      for (int m = chunk.firstMark; m < chunk.firstMark + chunk.marks; ++m) {
        live_[m].store(0, std::memory_order_relaxed);
        refused_[m].store(0, std::memory_order_relaxed);
      }
    }
  }
  // Counts the times the live marks were dropped all at once (ForgetLive,
  // Clear, Restore): a reader that sees the same count before and after a
  // look at the marks saw them within one link.
  uint32_t LiveEpoch() const { return liveEpoch_.load(std::memory_order_acquire); }

  static bool InRange(int reg) { return reg >= 0 && reg < kRegisterCount; }

 private:
  static constexpr int kLockFreeAttempts = 8;

  // One write: writers one at a time, the sequence odd while it lasts. The
  // odd value is stored before the words (their stores are releases, so it
  // cannot move after them) and the even one after them.
  class WriteSection {
   public:
    explicit WriteSection(RegisterImage& image) : image_(image), lock_(image.writers_) {
      start_ = image_.sequence_.load(std::memory_order_relaxed);
      image_.sequence_.store(start_ + 1, std::memory_order_relaxed);
    }
    ~WriteSection() { image_.sequence_.store(start_ + 2, std::memory_order_release); }
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;

   private:
    RegisterImage& image_;
    std::lock_guard<std::mutex> lock_;
    uint32_t start_ = 0;
  };

  void Load(const Range& r, std::memory_order order) const {
    // The part inside the image in one tight loop, the rest zero.
    const int begin = r.first < 0 ? std::min(-r.first, std::max(r.count, 0)) : 0;
    const int end = std::max(begin, std::min(r.count, kRegisterCount - r.first));
    for (int i = 0; i < begin; ++i) r.dst[i] = 0;
    const std::atomic<uint16_t>* src = words_ + (r.first + begin);
    for (int i = begin; i < end; ++i) r.dst[i] = src[i - begin].load(order);
    for (int i = end; i < r.count; ++i) r.dst[i] = 0;
  }

  // The parts of the image, kChunkWords registers each (4 KB of words; a
  // multiple of 32, so that each part has marks of its own).
  static constexpr int kChunkWords = 2048;
  static constexpr int kChunks = (kRegisterCount + kChunkWords - 1) / kChunkWords;
  static constexpr int kWrittenWords = (kChunks + 63) / 64;
  static constexpr int kMarkWords = (kRegisterCount + 31) / 32;
  struct Chunk {
    int first, count;        // registers
    int firstMark, marks;    // words of held_ and filled_
  };
  static Chunk ChunkAt(int c) {
    const int first = c * kChunkWords;
    const int firstMark = first / 32;
    return {first, std::min(kChunkWords, kRegisterCount - first), firstMark,
            std::min(kChunkWords / 32, kMarkWords - firstMark)};
  }
  using Marks = std::atomic<uint32_t>[kMarkWords];

  static bool AllMarked(const Marks& marks, int reg, int n) {
    if (n < 0 || !InRange(reg) || (n > 0 && !InRange(reg + n - 1))) return false;
    // A word of marks at a time.
    for (int r = reg, end = reg + n; r < end;) {
      const int low = r & 31;
      const int high = std::min(32, low + (end - r));
      const uint32_t mask = (high == 32 ? ~0u : (1u << high) - 1) & ~((1u << low) - 1);
      if ((marks[r >> 5].load(std::memory_order_acquire) & mask) != mask) return false;
      r += high - low;
    }
    return true;
  }
  static bool Marked(const Marks& marks, int reg) {
    return marks[reg >> 5].load(std::memory_order_acquire) >> (reg & 31) & 1;
  }
  static void ClearMark(Marks& marks, int reg) {
    const uint32_t bit = 1u << (reg & 31);
    std::atomic<uint32_t>& m = marks[reg >> 5];
    if (m.load(std::memory_order_relaxed) & bit) m.fetch_and(~bit, std::memory_order_relaxed);
  }
  static void SetMark(Marks& marks, int reg) {
    const uint32_t bit = 1u << (reg & 31);
    std::atomic<uint32_t>& m = marks[reg >> 5];
    // A release: whoever sees the mark sees the word stored before it.
    if (!(m.load(std::memory_order_relaxed) & bit)) m.fetch_or(bit, std::memory_order_release);
  }
  void MarkFilled(int reg) { SetMark(filled_, reg); }
  void MarkHeld(int reg) {
    MarkFilled(reg);
    SetMark(held_, reg);
  }
  void MarkFilledOnly(int reg) {
    held_[reg >> 5].fetch_and(~(1u << (reg & 31)), std::memory_order_relaxed);
    MarkFilled(reg);
  }

  // Under a WriteSection.
  void ClearWritten() {
    // The parts are taken before they are cleared: a store meanwhile marks
    // its part again after its word, so no word is ever left unmarked.
    uint64_t taken[kWrittenWords];
    liveEpoch_.fetch_add(1, std::memory_order_acq_rel);
    for (int k = 0; k < kWrittenWords; ++k) taken[k] = written_[k].exchange(0, std::memory_order_acq_rel);
    for (int c = 0; c < kChunks; ++c) {
      if (!(taken[c >> 6] >> (c & 63) & 1)) continue;
      const Chunk chunk = ChunkAt(c);
      for (int r = chunk.first; r < chunk.first + chunk.count; ++r) words_[r].store(0, std::memory_order_release);
      for (int m = chunk.firstMark; m < chunk.firstMark + chunk.marks; ++m) {
        held_[m].store(0, std::memory_order_relaxed);
        filled_[m].store(0, std::memory_order_relaxed);
        live_[m].store(0, std::memory_order_relaxed);
        refused_[m].store(0, std::memory_order_relaxed);
      }
    }
  }
  // After the word is stored (see ClearWritten).
  void MarkWritten(int reg) {
    const int c = reg / kChunkWords;
    const uint64_t bit = uint64_t(1) << (c & 63);
    std::atomic<uint64_t>& w = written_[c >> 6];
    if (!(w.load(std::memory_order_relaxed) & bit)) w.fetch_or(bit, std::memory_order_release);
  }

  std::atomic<uint16_t> words_[kRegisterCount]{};
  Marks held_{};
  Marks filled_{};
  Marks live_{};
  Marks refused_{};
  std::atomic<uint32_t> liveEpoch_{0};
  std::atomic<uint64_t> written_[kWrittenWords]{};
  std::atomic<uint32_t> sequence_{0};
  mutable std::mutex writers_;
};

// The 100 register images, zero at program start.
extern RegisterImage m_ORVA_Memory[kMaxDevices];

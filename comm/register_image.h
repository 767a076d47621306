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
// Each register also keeps its provenance, one small set of marks stored
// with its word: every store sets the word and its marks together, through
// one path, inside the image's write section (a reply, a file, an edit, an
// echo, a confirmed Write, a failed or refused Read, a link going down), so
// no reader ever sees a word with the marks of another store.
//
// A word is read (Held) when it came from the device's reply, from a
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
// online only while every word its rows take is live.
//
// A word the worker's own poll asked for and the device answered with an
// exception counts that refusal (NoteRefused) until the device sends the
// word or its link goes down; a word refused at two polls in a row, with no
// reply of the device between them, is refused (Refused), so that a block
// the device refuses for good can be named. A page's Read that is refused
// is no poll: it only makes its words unread (Unhold).
//
// Several words and their marks are read at one instant with AtOneInstant
// (CopyOut and Get32 use it): no write falls within such a look, so its
// words are those of one store and its marks those of one link (a link
// going down is a write too).
//
// An image is about 400 KB (a word and five bits of marks per register),
// most of which a device never uses. Each image knows which parts of it (2048
// registers each) were written since it was last cleared, and clearing it,
// forgetting its live marks or moving it to another slot touches only those:
// the rest of its memory, and the whole image of a slot that no device uses,
// is never brought in.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <span>
#include <type_traits>
#include <vector>

constexpr int kMaxDevices = 100;
constexpr int kRegisterCount = 150000;

class RegisterImage {
 public:
  // Out-of-range registers read as 0 and ignore writes.
  uint16_t Get(int reg) const {
    return InRange(reg) ? words_[reg].load(std::memory_order_relaxed) : 0;
  }
  // One word on its own (an edit): read, not live. A value of several words
  // goes in with Set32 or CopyIn.
  void Set(int reg, uint16_t value) { CopyIn(reg, &value, 1); }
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
  // CopyIn stores an edit, an echo of what a page sends or a file's words:
  // read, not live.
  void CopyIn(int reg, const uint16_t* src, int n) {
    WriteSection write(*this);
    write.Words(reg, src, n, [](uint8_t m) { return Stored(Mark::Read, m); });
  }
  void CopyOut(int reg, uint16_t* dst, int n) const {
    const Range range{reg, n, dst};
    CopyOut(std::span<const Range>(&range, 1));
  }
  // The words of the device's reply: read, and live until the link goes
  // down (see ForgetLive) or a Read fails to get them; their refusals end.
  void CopyInReply(int reg, const uint16_t* src, int n) {
    WriteSection write(*this);
    write.Words(reg, src, n, [](uint8_t) { return uint8_t(kHeld | kFilled | kLive); });
  }
  // How a store marks its registers.
  enum class Mark {
    Read,      // a reply, a file that carries the words, an edit
    NotRead,   // values that are no reading of the device: filled, not read
    KeepRead,  // filled; read only where the register already was
  };
  // Several ranges stored as one write, each with its mark; none of them
  // live.
  struct Store {
    int first = 0;
    int count = 0;
    const uint16_t* src = nullptr;
    Mark mark = Mark::Read;
  };
  void CopyIn(std::span<const Store> stores) {
    WriteSection write(*this);
    for (const Store& s : stores)
      write.Words(s.first, s.src, s.count, [mark = s.mark](uint8_t m) { return Stored(mark, m); });
  }

  // Several ranges copied at one instant: no write falls between them.
  struct Range {
    int first = 0;
    int count = 0;
    uint16_t* dst = nullptr;
  };
  void CopyOut(std::span<const Range> ranges) const {
    AtOneInstant([&](const Instant& at) { at.CopyOut(ranges); });
  }

  // What a reader sees of the image at one instant (see AtOneInstant).
  class Instant {
   public:
    void CopyOut(std::span<const Range> ranges) const {
      for (const Range& r : ranges) image_.Load(r);
    }
    bool Live(int reg, int n) const { return image_.Live(reg, n); }
    bool Refused(int reg) const { return image_.Refused(reg); }
    int FirstRefused(int reg, int n) const { return image_.FirstRefused(reg, n); }

   private:
    friend class RegisterImage;
    explicit Instant(const RegisterImage& image) : image_(image) {}
    const RegisterImage& image_;
  };
  // Calls look(const Instant&), which reads words and marks through the
  // Instant only (its loads are acquires), and makes what it saw that of one
  // instant: no write, nor a link going down, falls within it. `look` may be
  // called more than once (it is called again when a write met it) and must
  // only read.
  template <class Look>
  void AtOneInstant(Look&& look) const {
    const Instant at(*this);
    // A few attempts without any lock; a look that keeps meeting writes (a
    // worker storing replies back to back) is then made under the writers'
    // lock.
    for (int attempt = 0; attempt < kLockFreeAttempts; ++attempt) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      if (before & 1) continue;  // a write is under way
      // The look's loads are acquires: the sequence read after them is not
      // read before them.
      look(at);
      if (sequence_.load(std::memory_order_relaxed) == before) return;
    }
    std::lock_guard<std::mutex> lock(writers_);
    look(at);
  }

  // Every word 0 and no register read, filled, live or refused; only the
  // parts written since the last Clear are touched.
  void Clear() {
    WriteSection write(*this);
    write.ClearWritten();
  }

  // What an image holds, for a device that moves to another slot: the
  // filled words of the parts written since the last Clear, with their read
  // and filled marks; every other word reads as 0.
  struct Contents {
    std::vector<int> chunks;
    std::vector<uint16_t> words;   // kChunkWords a part (fewer for the last)
    std::vector<uint8_t> marks;    // one a word
  };
  Contents Save() const {
    std::lock_guard<std::mutex> lock(writers_);
    Contents c;
    for (int i = 0; i < kChunks; ++i) {
      if (!PartWritten(i)) continue;
      c.chunks.push_back(i);
      const int first = i * kChunkWords, end = std::min(kRegisterCount, first + kChunkWords);
      for (int r = first; r < end; ++r) {
        const uint8_t m = MarksOf(r) & (kHeld | kFilled);
        c.marks.push_back(m);
        c.words.push_back(m & kFilled ? words_[r].load(std::memory_order_relaxed) : uint16_t(0));
      }
    }
    return c;
  }
  // The image becomes what Save took: the same words, read where they were
  // read and filled where they were filled; none of them live (the device
  // has not sent them on the link it has in its new slot).
  void Restore(const Contents& c) {
    WriteSection write(*this);
    write.ClearWritten();
    size_t k = 0;
    for (int i : c.chunks) {
      const int first = i * kChunkWords, end = std::min(kRegisterCount, first + kChunkWords);
      const int n = std::min<int>(end - first, int(c.words.size() - k));
      if (n <= 0) break;
      write.Words(first, &c.words[k], n, [&c, &k, first](uint8_t, int r) { return c.marks[k + size_t(r - first)]; });
      k += size_t(n);
    }
  }

  // True when every register of reg .. reg + n - 1 is inside the image and
  // was read since the last Clear (or Unhold). Words copied out after a
  // true answer are those of the store that marked them, or of a later one.
  bool Held(int reg, int n) const { return AllMarked(kHeld, reg, n); }
  // True when every register of reg .. reg + n - 1 is inside the image and
  // holds a value stored since the last Clear (or Unhold), read or not.
  bool Filled(int reg, int n) const { return AllMarked(kFilled, reg, n); }
  // Marks reg .. reg + n - 1 (the part inside the image) as never stored,
  // keeping their words.
  void Unhold(int reg, int n) {
    WriteSection write(*this);
    write.Marks(reg, n, [](uint8_t m) { return uint8_t(m & ~(kHeld | kFilled | kLive)); });
  }

  // True when every register of reg .. reg + n - 1 is inside the image and
  // was sent by the device since its link last came up, and no Read failed
  // to get it since. Words copied out after a true answer are those of the
  // reply that marked them, or of a later one.
  bool Live(int reg, int n) const { return AllMarked(kLive, reg, n); }
  // The device answered the worker's poll of reg .. reg + n - 1 with an
  // exception: not live, and one more refusal, counted until the device
  // sends them or its link goes down.
  void NoteRefused(int reg, int n) {
    WriteSection write(*this);
    write.Marks(reg, n, [](uint8_t m) {
      return uint8_t((m & ~(kLive | kRefusedOnce)) | (m & (kRefusedOnce | kRefused) ? kRefused : kRefusedOnce));
    });
  }
  // Refused at two polls in a row, with no reply of the device between.
  bool Refused(int reg) const { return InRange(reg) && (MarksOf(reg) & kRefused) != 0; }
  // The device acknowledged a Write of `sent` (host order) at reg .. reg +
  // n - 1: the words the image still holds as sent are what the device now
  // holds, live as if it had sent them; a word changed since is left as it
  // is.
  void ConfirmWrite(int reg, const uint16_t* sent, int n) {
    WriteSection write(*this);
    write.Marks(reg, n, [reg, sent, this](uint8_t m, int r) {
      return words_[r].load(std::memory_order_relaxed) == sent[r - reg]
                 ? uint8_t((m & ~(kRefusedOnce | kRefused)) | kLive)
                 : m;
    });
  }
  // The first refused register of reg .. reg + n - 1 (the part inside the
  // image), or -1 when there is none. A refused register is not live.
  int FirstRefused(int reg, int n) const {
    const std::atomic<uint64_t>* plane = planes_[Plane(kRefused)];
    const int end = std::min(reg + std::max(n, 0), kRegisterCount);
    for (int r = std::max(reg, 0); r < end;) {
      const int low = r & 63;
      const int high = std::min(64, low + (end - r));
      if (const uint64_t hit = plane[r >> 6].load(std::memory_order_acquire) & Bits(low, high))
        return (r & ~63) + std::countr_zero(hit);
      r += high - low;
    }
    return -1;
  }
  // The link went down, or a connection is tried again: no word is live or
  // refused any more. The words and their read marks stay.
  void ForgetLive() {
    WriteSection write(*this);
    for (int c = 0; c < kChunks; ++c) {
      if (!PartWritten(c)) continue;
      const int first = c * kChunkWords;
      write.Marks(first, std::min(kChunkWords, kRegisterCount - first),
                  [](uint8_t m) { return uint8_t(m & ~(kLive | kRefusedOnce | kRefused)); });
    }
  }

  static bool InRange(int reg) { return reg >= 0 && reg < kRegisterCount; }

 private:
  static constexpr int kLockFreeAttempts = 8;

  // A word's marks.
  static constexpr uint8_t kHeld = 1;          // read
  static constexpr uint8_t kFilled = 2;        // holds a value
  static constexpr uint8_t kLive = 4;          // sent by the device on its present link
  static constexpr uint8_t kRefusedOnce = 8;   // refused at the last poll
  static constexpr uint8_t kRefused = 16;      // refused at two polls in a row

  // The parts of the image, kChunkWords registers each (a multiple of 64, so
  // that each part has words of marks of its own).
  static constexpr int kChunkWords = 2048;
  static constexpr int kChunks = (kRegisterCount + kChunkWords - 1) / kChunkWords;
  static constexpr int kWrittenWords = (kChunks + 63) / 64;
  static constexpr int kMarks = 5;   // kHeld .. kRefused, a plane each

  // The marks of a word a store other than a reply leaves, from its marks
  // before: filled and not live, read as `mark` says.
  static uint8_t Stored(Mark mark, uint8_t m) {
    switch (mark) {
      case Mark::Read: return uint8_t((m & ~kLive) | kHeld | kFilled);
      case Mark::NotRead: return uint8_t((m & ~(kLive | kHeld)) | kFilled);
      case Mark::KeepRead: return uint8_t((m & ~kLive) | kFilled);
    }
    return m;
  }
  static constexpr int kPlaneWords = (kRegisterCount + 63) / 64;

  // One write: writers one at a time, the sequence odd while it lasts. The
  // odd value is stored before the words and marks (their stores are
  // releases, so it cannot move after them) and the even one after them.
  // Every store into the image is made through Words or Marks of a write.
  class WriteSection {
   public:
    explicit WriteSection(RegisterImage& image) : image_(image), lock_(image.writers_) {
      start_ = image_.sequence_.load(std::memory_order_relaxed);
      image_.sequence_.store(start_ + 1, std::memory_order_relaxed);
    }
    ~WriteSection() { image_.sequence_.store(start_ + 2, std::memory_order_release); }
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;

    // Stores src[i] at reg + i (the part inside the image) with the marks
    // `marks` makes of the word's marks before: marks(m) or marks(m, reg).
    template <class MakeMarks>
    void Words(int reg, const uint16_t* src, int n, MakeMarks marks) {
      Each(reg, n, [&](int r) {
        image_.words_[r].store(src[r - reg], std::memory_order_release);
        image_.SetMarks(r, Apply(marks, image_.MarksOf(r), r));
        image_.MarkWritten(r);
      });
    }
    // The words of reg .. reg + n - 1 kept, their marks made anew.
    template <class MakeMarks>
    void Marks(int reg, int n, MakeMarks marks) {
      Each(reg, n, [&](int r) {
        const uint8_t before = image_.MarksOf(r);
        const uint8_t after = Apply(marks, before, r);
        if (after == before) return;
        image_.SetMarks(r, after);
        image_.MarkWritten(r);
      });
    }
    // Every word 0 and every mark clear in the parts written since the last
    // Clear.
    void ClearWritten() {
      for (int k = 0; k < kWrittenWords; ++k) {
        const uint64_t taken = image_.written_[k].exchange(0, std::memory_order_relaxed);
        for (int b = 0; b < 64; ++b) {
          if (!(taken >> b & 1)) continue;
          const int first = (k * 64 + b) * kChunkWords, end = std::min(kRegisterCount, first + kChunkWords);
          for (int r = first; r < end; ++r) image_.words_[r].store(0, std::memory_order_release);
          for (auto& plane : image_.planes_)
            for (int m = first / 64; m < (end + 63) / 64; ++m) plane[m].store(0, std::memory_order_release);
        }
      }
    }

   private:
    template <class F>
    static void Each(int reg, int n, F&& f) {
      const int begin = std::max(reg, 0), end = std::min(reg + std::max(n, 0), kRegisterCount);
      for (int r = begin; r < end; ++r) f(r);
    }
    template <class MakeMarks>
    static uint8_t Apply(MakeMarks& marks, uint8_t m, int r) {
      if constexpr (std::is_invocable_v<MakeMarks&, uint8_t, int>) return marks(m, r);
      else return marks(m);
    }

    RegisterImage& image_;
    std::lock_guard<std::mutex> lock_;
    uint32_t start_ = 0;
  };

  // The part of a range inside the image in one tight loop, the rest zero.
  // Acquire loads (see AtOneInstant).
  void Load(const Range& r) const {
    const int begin = r.first < 0 ? std::min(-r.first, std::max(r.count, 0)) : 0;
    const int end = std::max(begin, std::min(r.count, kRegisterCount - r.first));
    for (int i = 0; i < begin; ++i) r.dst[i] = 0;
    const std::atomic<uint16_t>* src = words_ + (r.first + begin);
    for (int i = begin; i < end; ++i) r.dst[i] = src[i - begin].load(std::memory_order_acquire);
    for (int i = end; i < r.count; ++i) r.dst[i] = 0;
  }

  // A word's marks are kept in planes, one bit a register in each (the bit
  // of mark 1 << p in plane p), so that a look at one mark over many
  // registers reads 64 of them a load.
  static constexpr int Plane(uint8_t mark) { return std::countr_zero(unsigned(mark)); }
  uint8_t MarksOf(int reg) const {
    uint8_t m = 0;
    for (int p = 0; p < kMarks; ++p)
      m |= uint8_t((planes_[p][reg >> 6].load(std::memory_order_acquire) >> (reg & 63) & 1) << p);
    return m;
  }
  // Under a write section: only writers change marks, one at a time. A
  // release: whoever sees a mark sees the word stored before it.
  void SetMarks(int reg, uint8_t m) {
    const uint64_t bit = uint64_t(1) << (reg & 63);
    for (int p = 0; p < kMarks; ++p) {
      std::atomic<uint64_t>& w = planes_[p][reg >> 6];
      const uint64_t before = w.load(std::memory_order_relaxed);
      if (bool(before & bit) != bool(m >> p & 1)) w.store(before ^ bit, std::memory_order_release);
    }
  }
  // Bits low .. high - 1 of a word of a plane.
  static uint64_t Bits(int low, int high) {
    return (high == 64 ? ~uint64_t(0) : (uint64_t(1) << high) - 1) & ~((uint64_t(1) << low) - 1);
  }
  bool AllMarked(uint8_t mark, int reg, int n) const {
    if (n < 0 || !InRange(reg) || (n > 0 && !InRange(reg + n - 1))) return false;
    const std::atomic<uint64_t>* plane = planes_[Plane(mark)];
    // A word of the plane at a time.
    for (int r = reg, end = reg + n; r < end;) {
      const int low = r & 63;
      const int high = std::min(64, low + (end - r));
      const uint64_t want = Bits(low, high);
      if ((plane[r >> 6].load(std::memory_order_acquire) & want) != want) return false;
      r += high - low;
    }
    return true;
  }

  bool PartWritten(int c) const { return written_[c >> 6].load(std::memory_order_relaxed) >> (c & 63) & 1; }
  void MarkWritten(int reg) {
    const int c = reg / kChunkWords;
    const uint64_t bit = uint64_t(1) << (c & 63);
    std::atomic<uint64_t>& w = written_[c >> 6];
    if (!(w.load(std::memory_order_relaxed) & bit)) w.fetch_or(bit, std::memory_order_relaxed);
  }

  std::atomic<uint16_t> words_[kRegisterCount]{};
  std::atomic<uint64_t> planes_[kMarks][kPlaneWords]{};
  std::atomic<uint64_t> written_[kWrittenWords]{};   // written under the writers' lock
  std::atomic<uint32_t> sequence_{0};
  mutable std::mutex writers_;
};

// The 100 register images, zero at program start.
extern RegisterImage m_ORVA_Memory[kMaxDevices];

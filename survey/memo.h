// A small direct-mapped memo of a pure function's results. Survey values
// repeat (deflections are whole micrometres, so R takes few distinct values
// along a road), and most rows find their R, b and strain here instead of
// converting them again. A hit gives exactly what the call would; a miss
// overwrites the slot. Memory is fixed: Size slots, held inline.
//   Find(225.0001) -> nullptr; Put(225.0001, x); Find(225.0001) -> &x
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "model/extended.h"

namespace vardel::survey {

inline std::uint64_t HashOf(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

inline std::uint64_t HashOf(long double v)
{
    const extended::Bits bits = extended::BitsOf(v);
    return bits.significand ^ (static_cast<std::uint64_t>(bits.signExponent) << 48);
}

template <typename Key, typename Value, std::size_t Size> class TMemo
{
    static_assert((Size & (Size - 1)) == 0, "a power of two");

public:
    const Value *Find(const Key &key) const
    {
        const Slot &slot = FSlots[Index(key)];
        return slot.used && slot.key == key ? &slot.value : nullptr;
    }

    void Put(const Key &key, const Value &value)
    {
        Slot &slot = FSlots[Index(key)];
        slot.key = key;
        slot.value = value;
        slot.used = true;
    }

private:
    struct Fields
    {
        Key key {};
        Value value {};
        bool used = false;
    };
    // Slots of up to 64 bytes are aligned to their size rounded up to a power
    // of two, so that none straddles two cache lines and a lookup touches
    // one; larger ones keep their natural alignment (rounding them up would
    // double the table's memory).
    static constexpr std::size_t kSlotAlignment
        = sizeof(Fields) <= 64 ? std::bit_ceil(sizeof(Fields)) : alignof(Fields);
    struct alignas(kSlotAlignment) Slot : Fields
    {
    };

    static std::size_t Index(const Key &key)
    {
        // Fibonacci hashing spreads the low-entropy low bits of values like
        // 225.0001 over the whole table.
        const std::uint64_t h = HashOf(key) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(h >> (64 - std::countr_zero(Size)));
    }

    std::array<Slot, Size> FSlots {};
};

// The 15-digit number text of a value, with '.', as the output writes it;
// room for the longest (23 characters) in fixed blocks that copy cheaply.
struct TNumberText
{
    unsigned char length = 0;
    char text[31] = {};
};
static_assert(sizeof(TNumberText) == 32);

// The number texts that a run and the writer of its rows share (see
// MakeNumberTextMemo in survey.h): some 260 KB, on the heap.
class NumberTextMemo : public TMemo<long double, TNumberText, 4096>
{
};

} // namespace vardel::survey

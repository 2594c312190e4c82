// Scalar types of PTX and their properties.
#pragma once

#include <cstdint>
#include <string_view>

namespace ptx {

enum class ST : uint8_t {
    None,
    B8, B16, B32, B64,
    U8, U16, U32, U64,
    S8, S16, S32, S64,
    F16, F16x2, BF16, BF16x2, F32, F64,
    Pred,
};

inline uint32_t stSize(ST t) {
    switch (t) {
        case ST::B8: case ST::U8: case ST::S8: case ST::Pred: return 1;
        case ST::B16: case ST::U16: case ST::S16: case ST::F16: case ST::BF16: return 2;
        case ST::B32: case ST::U32: case ST::S32: case ST::F32: case ST::F16x2: case ST::BF16x2: return 4;
        case ST::B64: case ST::U64: case ST::S64: case ST::F64: return 8;
        default: return 0;
    }
}
inline bool stIsSigned(ST t) { return t == ST::S8 || t == ST::S16 || t == ST::S32 || t == ST::S64; }
inline bool stIsUnsigned(ST t) { return t == ST::U8 || t == ST::U16 || t == ST::U32 || t == ST::U64; }
inline bool stIsBits(ST t) { return t == ST::B8 || t == ST::B16 || t == ST::B32 || t == ST::B64; }
inline bool stIsInt(ST t) { return stIsSigned(t) || stIsUnsigned(t) || stIsBits(t); }
inline bool stIsFloat(ST t) { return t == ST::F16 || t == ST::F32 || t == ST::F64 || t == ST::BF16; }

inline ST stFromName(std::string_view s) {
    static constexpr struct { std::string_view n; ST t; } table[] = {
        {"b8", ST::B8}, {"b16", ST::B16}, {"b32", ST::B32}, {"b64", ST::B64},
        {"u8", ST::U8}, {"u16", ST::U16}, {"u32", ST::U32}, {"u64", ST::U64},
        {"s8", ST::S8}, {"s16", ST::S16}, {"s32", ST::S32}, {"s64", ST::S64},
        {"f16", ST::F16}, {"f16x2", ST::F16x2}, {"bf16", ST::BF16}, {"bf16x2", ST::BF16x2},
        {"f32", ST::F32}, {"f64", ST::F64}, {"pred", ST::Pred},
    };
    for (const auto& e : table)
        if (e.n == s) return e.t;
    return ST::None;
}

}  // namespace ptx

// The save file reader against damaged input: every byte changed (with a checksum that still
// fits) and every truncation either loads or raises a host error, and a file read back encodes
// to the same bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "saveload.h"

namespace {

using namespace qxsh;

Value numbers(qxClassID cls, bool complex) {
    Value v = makeNumeric({2, 2}, cls, complex);
    for (size_t i = 0; i < 4; ++i) storeAt(v.get(), i, static_cast<long double>(i) + 1, complex ? -1.0L * i : 0);
    return v;
}

SavedVariables sample() {
    SavedVariables vars;
    vars.emplace_back("d", numbers(qxDOUBLE_CLASS, true));
    vars.emplace_back("i8", numbers(qxINT8_CLASS, false));
    vars.emplace_back("u64", numbers(qxUINT64_CLASS, false));
    vars.emplace_back("l", numbers(qxLOGICAL_CLASS, false));
    vars.emplace_back("t", makeString("text"));
    Value c = makeCell({1, 3});
    qxSetCell_730(c.get(), 0, qxCreateDoubleScalar(5));
    qxSetCell_730(c.get(), 2, qxCreateString("x"));
    vars.emplace_back("c", c);
    const char* names[] = {"a", "b"};
    Value s = own(qxCreateStructMatrix_730(1, 2, 2, names));
    qxSetField_730(s.get(), 1, "b", qxCreateDeepCopy(c.get()));
    vars.emplace_back("s", s);
    Value sp = own(qxCreateSparse_730(3, 2, 2, qxREAL));
    size_t* jc = qxGetJc_730(sp.get());
    size_t* ir = qxGetIr_730(sp.get());
    jc[0] = 0, jc[1] = 1, jc[2] = 2;
    ir[0] = 2, ir[1] = 0;
    qxGetPr(sp.get())[0] = 4, qxGetPr(sp.get())[1] = 5;
    vars.emplace_back("sp", sp);
    return vars;
}

// The bytes with a fresh checksum, so that only the reader's own checks stand in the way.
std::string withChecksum(std::string data) {
    uint32_t crc = saveFileChecksum(reinterpret_cast<const uint8_t*>(data.data()), data.size() - 4);
    std::memcpy(&data[data.size() - 4], &crc, 4);
    return data;
}

// Loads or raises a host error; anything else fails the test.
bool loads(const std::string& data) {
    try {
        SavedVariables vars = decodeSaveFile(data, "test");
        encodeSaveFile(vars);  // what was read is whole enough to write again
        return true;
    } catch (const qxhost::HostError&) {
        return false;
    }
}

TEST(SaveFile, ReadsBackToTheSameBytes) {
    std::string data = encodeSaveFile(sample());
    SavedVariables back = decodeSaveFile(data, "test");
    ASSERT_EQ(back.size(), sample().size());
    EXPECT_EQ(back[0].first, "d");
    EXPECT_EQ(qxGetPi(back[0].second.get())[3], -3.0);
    EXPECT_EQ(encodeSaveFile(back), data);
}

TEST(SaveFile, EveryChangedByteLoadsOrRaises) {
    std::string data = encodeSaveFile(sample());
    size_t loaded = 0, refused = 0;
    for (size_t i = 0; i + 4 < data.size(); ++i)
        for (uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            std::string bad = data;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            (loads(withChecksum(bad)) ? loaded : refused) += 1;
        }
    // changes to data planes still load; changes to sizes, tags and names are refused
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(SaveFile, ChecksumCatchesAChangedDataByte) {
    std::string data = encodeSaveFile(sample());
    data[data.size() - 10] ^= 0x01;
    EXPECT_FALSE(loads(data));
}

TEST(SaveFile, EveryTruncationRaises) {
    std::string data = encodeSaveFile(sample());
    for (size_t n = 0; n < data.size(); ++n) {
        EXPECT_FALSE(loads(data.substr(0, n))) << "length " << n;
        if (n >= 24) {
            EXPECT_FALSE(loads(withChecksum(data.substr(0, n)))) << "length " << n << " with checksum";
        }
    }
}

}  // namespace

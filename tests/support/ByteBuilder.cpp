#include "support/ByteBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

ByteBuilder& ByteBuilder::int32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
}

ByteBuilder& ByteBuilder::float32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return float32Bits(bits);
}

ByteBuilder& ByteBuilder::float32Bits(uint32_t bits) {
    return int32(static_cast<int32_t>(bits));
}

ByteBuilder& ByteBuilder::string(const std::string& s) {
    chars(s);
    bytes_.push_back(0);
    return *this;
}

ByteBuilder& ByteBuilder::chars(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

ByteBuilder& ByteBuilder::raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBuilder& ByteBuilder::raw(const void* data, std::size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
}

ByteBuilder& ByteBuilder::zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}

ByteBuilder& ByteBuilder::append(const ByteBuilder& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
}

ByteBuilder& ByteBuilder::curve(const std::vector<std::pair<float, float>>& points) {
    int32(static_cast<int32_t>(points.size()));
    for (const auto& p : points)
        float32(p.first);
    for (const auto& p : points)
        float32(p.second);
    return *this;
}

ByteBuilder& ByteBuilder::curve(const std::vector<float>& positions, const std::vector<float>& values) {
    int32(static_cast<int32_t>(positions.size()));
    for (float p : positions)
        float32(p);
    for (float v : values)
        float32(v);
    return *this;
}

ByteBuilder& ByteBuilder::patchInt32(std::size_t offset, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (std::size_t i = 0; i < 4 && offset + i < bytes_.size(); ++i)
        bytes_[offset + i] = static_cast<uint8_t>(u >> (8 * i));
    return *this;
}

ByteBuilder& ByteBuilder::patchFloat32(std::size_t offset, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return patchInt32(offset, static_cast<int32_t>(bits));
}

ByteBuilder& ByteBuilder::patchByte(std::size_t offset, uint8_t v) {
    if (offset < bytes_.size()) bytes_[offset] = v;
    return *this;
}

ByteBuilder& ByteBuilder::truncate(std::size_t n) {
    if (n < bytes_.size()) bytes_.resize(n);
    return *this;
}

ByteBuilder ByteBuilder::truncated(std::size_t n) const {
    ByteBuilder b(*this);
    b.truncate(n);
    return b;
}

std::string ByteBuilder::hex() const {
    return hexBytes(bytes_);
}

bool ByteBuilder::writeFile(const std::string& path) const {
    return writeFileBytes(path, bytes_);
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

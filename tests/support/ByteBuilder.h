#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds little-endian binary fixtures field by field. A broken fixture is the
// good one plus one named change: patch a field, or cut after N bytes.
//
//   ByteBuilder b;
//   b.int32(65541).string("Init");
//   size_t countAt = b.size();
//   b.int32(2).float32(0).float32(1).float32(1).float32(0.5f);
//   ByteBuilder bad = b; bad.patchInt32(countAt, 129);
//   ByteBuilder cut = b.truncated(7);
class ByteBuilder {
public:
    ByteBuilder() = default;
    explicit ByteBuilder(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    ByteBuilder& int32(int32_t v);
    ByteBuilder& float32(float v);
    // Raw IEEE bits, for NaN payloads and the like.
    ByteBuilder& float32Bits(uint32_t bits);
    // The characters and a zero byte.
    ByteBuilder& string(const std::string& s);
    // The characters without a terminator.
    ByteBuilder& chars(const std::string& s);
    ByteBuilder& raw(std::initializer_list<uint8_t> bytes);
    ByteBuilder& raw(const void* data, std::size_t n);
    ByteBuilder& zeros(std::size_t n);
    ByteBuilder& append(const ByteBuilder& other);
    // A curve record: int32 n, n positions, n values.
    ByteBuilder& curve(const std::vector<std::pair<float, float>>& points);
    ByteBuilder& curve(const std::vector<float>& positions, const std::vector<float>& values);

    // Overwrite a field already written at a byte offset (size() before it was added).
    ByteBuilder& patchInt32(std::size_t offset, int32_t v);
    ByteBuilder& patchFloat32(std::size_t offset, float v);
    ByteBuilder& patchByte(std::size_t offset, uint8_t v);
    // Keep only the first n bytes.
    ByteBuilder& truncate(std::size_t n);
    ByteBuilder truncated(std::size_t n) const;

    std::size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // "01 00 00 00 ..." for failure messages.
    std::string hex() const;

    bool writeFile(const std::string& path) const;

private:
    std::vector<uint8_t> bytes_;
};

// Hex dump of any bytes, as ByteBuilder::hex.
std::string hexBytes(const std::vector<uint8_t>& bytes);
// Whole file, or empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

#include "convert/wav_marks.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace tarvex {
namespace {

constexpr std::size_t kBextBodySize = 602;  // the fixed fields, before the coding history

void AppendId(std::vector<std::uint8_t>& bytes, const char (&id)[5]) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(id[i]));
}

void AppendLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A text field of fixed size, cut or filled with zero bytes.
void AppendField(std::vector<std::uint8_t>& bytes, const std::string& text, std::size_t size) {
    const std::size_t used = std::min(text.size(), size);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    bytes.insert(bytes.end(), size - used, 0);
}

std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace

std::vector<std::uint8_t> BextChunk(std::uint64_t timeReference) {
    std::vector<std::uint8_t> chunk;
    AppendId(chunk, "bext");
    AppendLe32(chunk, kBextBodySize);
    AppendField(chunk, {}, 256);       // description
    AppendField(chunk, "Tarvex", 32);  // originator
    AppendField(chunk, {}, 32);        // originator reference
    AppendField(chunk, LocalTime("%Y-%m-%d"), 10);
    AppendField(chunk, LocalTime("%H:%M:%S"), 8);
    AppendLe32(chunk, static_cast<std::uint32_t>(timeReference));
    AppendLe32(chunk, static_cast<std::uint32_t>(timeReference >> 32));
    AppendLe16(chunk, 1);                    // version
    chunk.insert(chunk.end(), 64 + 190, 0);  // no UMID; reserved
    return chunk;
}

std::vector<std::uint8_t> CueChunks(const std::vector<WavCuePoint>& points, std::uint64_t frames) {
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    std::vector<WavCuePoint> inside;
    for (const WavCuePoint& point : points) {
        if (point.frame < frames && point.frame <= kMax32) {
            inside.push_back(point);
            inside.back().length = std::min({point.length, frames - point.frame, kMax32});
        }
    }
    if (inside.empty())
        return {};
    std::vector<std::uint8_t> chunks;
    AppendId(chunks, "cue ");
    AppendLe32(chunks, static_cast<std::uint32_t>(4 + 24 * inside.size()));
    AppendLe32(chunks, static_cast<std::uint32_t>(inside.size()));
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const auto frame = static_cast<std::uint32_t>(inside[i].frame);
        AppendLe32(chunks, static_cast<std::uint32_t>(i + 1));  // the id the LIST names
        AppendLe32(chunks, frame);                              // its place in play order
        AppendId(chunks, "data");
        AppendLe32(chunks, 0);  // chunk start and block start: the data chunk holds it all
        AppendLe32(chunks, 0);
        AppendLe32(chunks, frame);
    }
    // Every label before every length: FFmpeg's reader takes the labels up to the first chunk of
    // another kind.
    std::vector<std::uint8_t> list;
    AppendId(list, "adtl");
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const std::string& name = inside[i].name;
        AppendId(list, "labl");
        AppendLe32(list, static_cast<std::uint32_t>(4 + name.size() + 1));
        AppendLe32(list, static_cast<std::uint32_t>(i + 1));
        list.insert(list.end(), name.begin(), name.end());
        list.push_back(0);
        if ((name.size() + 1) % 2 != 0)
            list.push_back(0);  // chunks start on even offsets
    }
    for (std::size_t i = 0; i < inside.size(); ++i) {
        AppendId(list, "ltxt");
        AppendLe32(list, 20);
        AppendLe32(list, static_cast<std::uint32_t>(i + 1));
        AppendLe32(list, static_cast<std::uint32_t>(inside[i].length));
        AppendId(list, "rgn ");  // the purpose: a region
        AppendLe16(list, 0);     // country, language, dialect and code page: unstated
        AppendLe16(list, 0);
        AppendLe16(list, 0);
        AppendLe16(list, 0);
    }
    AppendId(chunks, "LIST");
    AppendLe32(chunks, static_cast<std::uint32_t>(list.size()));
    chunks.insert(chunks.end(), list.begin(), list.end());
    return chunks;
}

}  // namespace tarvex

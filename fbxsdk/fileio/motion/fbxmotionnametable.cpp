#include "fbxsdk/fileio/motion/fbxmotionnametable.h"

#include <cctype>
#include <cstring>

namespace fbxsdk {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

MotionNameTable::MotionNameTable(int hash_bits, int growth_step)
    : hash_mask_(hash_bits <= 0 ? 1 : (1 << (hash_bits > 16 ? 16 : hash_bits)) - 1),
      buckets_(size_t(hash_mask_) + 1),
      growth_step_(growth_step > 0 ? growth_step : 1) {}

size_t MotionNameTable::Bucket(const std::string& name) const {
    int sum = 0;
    for (char c : name) sum += (signed char)c;
    return size_t(sum & hash_mask_);
}

bool MotionNameTable::Found(const std::string& name) const {
    for (size_t i : buckets_[Bucket(name)])
        if (SameIgnoringCase(entries_[i].name, name)) return true;
    return false;
}

const char* MotionNameTable::AddUniqueName(const char* text, uint64_t key) {
    if (!text || !*text) return nullptr;
    std::string name = text;
    const size_t a = name.find_first_not_of(' ');
    name = a == std::string::npos ? "Default" : name.substr(a, name.find_last_not_of(' ') - a + 1);
    if (Found(name)) {
        // The digits it ends with (a name of digits only is all number); a
        // file extension such as ".mp4" keeps its first digit.
        size_t digits = name.size();
        while (digits > 0 && std::isdigit((unsigned char)name[digits - 1])) digits--;
        if (digits < name.size() && digits >= 3) {
            const std::string stem = name.substr(0, digits);
            if (EndsWith(stem, ".mpg") || EndsWith(stem, ".mp") || EndsWith(stem, ".sd")) digits++;
        }
        std::string stem = name.substr(0, digits);
        unsigned long long first = 1;
        if (digits < name.size()) {
            // A run of digits beyond 64 bits counts from the largest value.
            unsigned long long value = 0;
            for (size_t i = digits; i < name.size(); i++) {
                const unsigned long long d = (unsigned long long)(name[i] - '0');
                value = value > (~0ull - d) / 10 ? ~0ull - 1 : value * 10 + d;
            }
            first = value + 1;
        } else {
            stem += ' ';
        }
        const auto key = std::make_pair(stem, first);
        auto hint = next_.find(key);
        unsigned long long number = hint == next_.end() ? first : hint->second + 1;
        while (Found(stem + std::to_string(number))) number++;
        next_[key] = number;
        name = stem + std::to_string(number);
    }
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + size_t(growth_step_));
    buckets_[Bucket(name)].push_back(entries_.size());
    by_key_[key] = entries_.size();
    entries_.push_back({name, key});
    return entries_.back().name.c_str();
}

const char* MotionNameTable::GetNameByKey(uint64_t key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : entries_[it->second].name.c_str();
}

void MotionNameTable::Clear() {
    entries_.clear();
    for (auto& bucket : buckets_) bucket.clear();
    by_key_.clear();
    next_.clear();
}

}  // namespace fbxsdk

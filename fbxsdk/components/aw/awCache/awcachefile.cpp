#include "fbxsdk/components/aw/awCache/awcachefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fbxsdk/components/filelib/awfilepath.h"
#include "fbxsdk/components/filelib/awfileresource.h"

namespace {

// A regular grid turned into a list of times is refused beyond this many
// entries: a description can declare any range and rate.
constexpr int64_t kMaxListedTimes = int64_t(1) << 22;

bool IsDoubleType(int32_t t) { return t == kDoubleArray || t == kDoubleVectorArray; }
bool IsFloatType(int32_t t) { return t == kFloatArray || t == kFloatVectorArray; }

}  // namespace

int awCacheElementSize(int32_t data_type) {
    switch (data_type) {
    case kDoubleArray: return 8;
    case kDoubleVectorArray: return 24;
    case kInt32Array: return 4;
    case kFloatArray: return 4;
    case kFloatVectorArray: return 12;
    default: return 0;
    }
}

int awCacheValuesPerElement(int32_t data_type) {
    return data_type == kDoubleVectorArray || data_type == kFloatVectorArray ? 3 : 1;
}

// ---------------------------------------------------------------------------
// awCacheChannel

awCacheChannel::awCacheChannel(const std::string& name, const std::string& interpretation, int32_t data_type)
    : name_(name), interpretation_(interpretation), data_type_(data_type) {
    const bool smooth = data_type == kDouble || data_type == kDoubleArray || data_type == kDoubleVectorArray ||
                        data_type == kFloatArray || data_type == kFloatVectorArray;
    interpolation_ = smooth ? kLinear : kPrevious;
}

bool awCacheChannel::AddSampleTime(int32_t t) {
    if (sampling_type_ == kIrregular) {
        if (times_.empty()) {
            start_ = end_ = t;
        } else {
            start_ = std::min(start_, t);
            end_ = std::max(end_, t);
        }
        auto it = std::lower_bound(times_.begin(), times_.end(), t);
        if (it == times_.end() || *it != t) times_.insert(it, t);
        return true;
    }
    if (end_ < start_) {
        start_ = end_ = t;
        rate_ = 0;
        return true;
    }
    if (start_ == end_) {
        if (t > start_) {
            end_ = t;
            rate_ = t - start_;
        } else if (t < start_) {
            rate_ = start_ - t;
            start_ = t;
        }
        return true;
    }
    if (IsSampleTime(t)) return true;
    if (rate_ > 0 && int64_t(t) == int64_t(end_) + rate_) {
        end_ = t;
        return true;
    }
    if (rate_ > 0 && int64_t(t) == int64_t(start_) - rate_) {
        start_ = t;
        return true;
    }
    sampling_type_ = kIrregular;
    return ConvertToIrregular(t);
}

bool awCacheChannel::ConvertToIrregular(int32_t t) {
    times_.clear();
    if (end_ >= start_) {
        if (rate_ > 0) {
            if ((int64_t(end_) - start_) / rate_ + 1 > kMaxListedTimes) return false;
            for (int64_t x = start_; x <= end_; x += rate_) times_.push_back(int32_t(x));
        } else {
            times_.push_back(start_);
            if (end_ != start_) times_.push_back(end_);
        }
    }
    auto it = std::lower_bound(times_.begin(), times_.end(), t);
    if (it == times_.end() || *it != t) times_.insert(it, t);
    start_ = times_.front();
    end_ = times_.back();
    return true;
}

void awCacheChannel::SetSamplingType(int32_t type) {
    sampling_type_ = type;
    if (type == kRegular) times_.clear();
}

bool awCacheChannel::IsSampleTime(int32_t t) const {
    if (sampling_type_ == kIrregular) return std::binary_search(times_.begin(), times_.end(), t);
    if (t == start_ && t == end_) return true;
    if (rate_ == 0 || t < start_ || t > end_) return false;
    return (int64_t(t) - start_) % rate_ == 0;
}

bool awCacheChannel::HasNoSampleTimes() const { return sampling_type_ == kIrregular ? times_.empty() : end_ < start_; }

bool awCacheChannel::GetNextSampleTime(int32_t t, int32_t& out) const {
    if (HasNoSampleTimes()) return false;
    if (t < start_) {
        out = start_;
        return true;
    }
    if (t >= end_) return false;
    if (sampling_type_ == kIrregular) {
        auto it = std::upper_bound(times_.begin(), times_.end(), t);
        if (it == times_.end()) return false;
        out = *it;
        return true;
    }
    if (rate_ <= 0) {
        out = end_;
        return true;
    }
    const int64_t next = int64_t(t) + rate_ - (int64_t(t) - start_) % rate_;
    out = int32_t(std::min<int64_t>(next, end_));
    return true;
}

bool awCacheChannel::GetPreviousSampleTime(int32_t t, int32_t& out) const {
    if (HasNoSampleTimes()) return false;
    if (t <= start_) return false;
    if (t > end_) {
        out = end_;
        return true;
    }
    if (sampling_type_ == kIrregular) {
        if (times_.empty() || t <= times_.front()) return false;
        auto it = std::lower_bound(times_.begin(), times_.end(), t);
        out = *(it - 1);
        return true;
    }
    if (rate_ <= 0) {
        out = start_;
        return true;
    }
    const int64_t k = (int64_t(t) - start_ - 1) / rate_;
    out = int32_t(int64_t(start_) + k * rate_);
    return true;
}

bool awCacheChannel::StoreSample(const void* data, int32_t count, int32_t t, bool add_time) {
    const int size = awCacheElementSize(data_type_);
    if (count < 0 || size == 0 || (count > 0 && !data)) return false;
    std::lock_guard<std::mutex> g(lock_);
    awCacheSample s;
    s.time = t;
    s.count = count;
    s.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size_t(count) * size_t(size));
    InsertSample(std::move(s));
    if (add_time) AddSampleTime(t);
    return true;
}

void awCacheChannel::InsertSample(awCacheSample&& s) {
    auto it = std::lower_bound(samples_.begin(), samples_.end(), s.time,
                               [](const awCacheSample& a, int32_t b) { return a.time < b; });
    if (it != samples_.end() && it->time == s.time) {
        FreeSampleData(*it);
        *it = std::move(s);
    } else {
        samples_.insert(it, std::move(s));
    }
}

awCacheSample* awCacheChannel::FindSample(int32_t t) {
    auto it = std::lower_bound(samples_.begin(), samples_.end(), t,
                               [](const awCacheSample& a, int32_t b) { return a.time < b; });
    return it != samples_.end() && it->time == t ? &*it : nullptr;
}

void awCacheChannel::FreeSampleData(awCacheSample& s) {
    std::vector<uint8_t>().swap(s.data);
    s.count = 0;
}

const void* awCacheChannel::GetSampleData(int32_t t) {
    std::lock_guard<std::mutex> g(lock_);
    const awCacheSample* s = FindSample(t);
    return s && !s->data.empty() ? s->data.data() : nullptr;
}

bool awCacheChannel::CopySample(void* destination, int32_t count, int32_t t) {
    std::lock_guard<std::mutex> g(lock_);
    const awCacheSample* s = FindSample(t);
    if (!s || s->count != count || !destination) return false;
    if (!s->data.empty()) std::memcpy(destination, s->data.data(), s->data.size());
    return true;
}

bool awCacheChannel::HasSample(int32_t t) {
    std::lock_guard<std::mutex> g(lock_);
    return FindSample(t) != nullptr;
}

void awCacheChannel::EvictSample(const std::vector<int32_t>& keep) {
    std::lock_guard<std::mutex> g(lock_);
    if (samples_.empty()) return;
    if (keep.empty()) {
        samples_.erase(samples_.begin());
        return;
    }
    for (auto it = samples_.begin(); it != samples_.end(); ++it) {
        if (std::find(keep.begin(), keep.end(), it->time) == keep.end()) {
            samples_.erase(it);
            return;
        }
    }
}

int awCacheChannel::GetSampleCount() {
    std::lock_guard<std::mutex> g(lock_);
    return int(samples_.size());
}

void awCacheChannel::ClearSamples() {
    std::lock_guard<std::mutex> g(lock_);
    samples_.clear();
}

// ---------------------------------------------------------------------------
// awCacheFile

awCacheFile* awCacheFile::Create() {
    // The frame files of a cache are listed through the file resources.
    awFileResourceStartUp().Initialize();
    return new awCacheFile();
}

void awCacheFile::Release() {
    bool last = false;
    {
        std::lock_guard<std::mutex> g(ref_lock_);
        last = --ref_count_ <= 0;
    }
    if (last) delete this;
}

awCacheFile::~awCacheFile() {
    if (io_ && io_->IsOpen()) io_->Close();
}

void awCacheFile::SetIO(awCacheFileIO* io) { io_.reset(io); }

std::string awCacheFile::GetDescriptionFileName() const { return directory_ + base_name_ + ".xml"; }

std::string awCacheFile::GetDataFileName() const {
    return directory_ + base_name_ + "." + (format_ == "mcx" ? "mcx" : "mc");
}

std::string awCacheFile::GetFrameFileName(int32_t t) const {
    const int32_t tpf = time_per_frame_ > 0 ? time_per_frame_ : 250;
    const int32_t frame = t / tpf, tick = t % tpf;
    std::string name = directory_ + base_name_ + "Frame" + std::to_string(frame);
    if (tick > 0) name += "Tick" + std::to_string(tick);
    return name + "." + (format_ == "mcx" ? "mcx" : "mc");
}

bool awCacheFile::AddChannel(const std::string& name, const std::string& interpretation, int32_t data_type,
                             int& index) {
    index = GetChannelCount();
    int existing = 0;
    if (FindChannel(name, existing)) return false;
    channels_.push_back(std::make_unique<awCacheChannel>(name, interpretation, data_type));
    index = GetChannelCount() - 1;
    return true;
}

bool awCacheFile::FindChannel(const std::string& name, int& index) const {
    for (size_t i = 0; i < channels_.size(); i++) {
        if (channels_[i]->HasName(name)) {
            index = int(i);
            return true;
        }
    }
    return false;
}

bool awCacheFile::GetChannelDataType(int index, int32_t& out) const {
    const awCacheChannel* c = GetChannel(index);
    if (!c) return false;
    out = c->GetDataType();
    return true;
}

bool awCacheFile::GetChannelName(int index, std::string& out) const {
    const awCacheChannel* c = GetChannel(index);
    if (!c) return false;
    out = c->GetName();
    return true;
}

bool awCacheFile::GetChannelInterpretation(int index, std::string& out) const {
    const awCacheChannel* c = GetChannel(index);
    if (!c) return false;
    out = c->GetInterpretation();
    return true;
}

std::unique_ptr<uint8_t[]> awCacheFile::AllocChannelBuffer(int index, int32_t count) const {
    const awCacheChannel* c = GetChannel(index);
    const int size = c ? awCacheElementSize(c->GetDataType()) : 0;
    if (!size || count < 0) return nullptr;
    return std::make_unique<uint8_t[]>(size_t(count) * size_t(size) + 1);
}

bool awCacheFile::GetTimeRange(int32_t& start, int32_t& end) const {
    if (channels_.empty()) return false;
    start = channels_[0]->GetStartTime();
    end = channels_[0]->GetEndTime();
    for (const auto& c : channels_) {
        start = std::min(start, c->GetStartTime());
        end = std::max(end, c->GetEndTime());
    }
    return true;
}

bool awCacheFile::ReadDescription(const std::string& base_name, const std::string& directory) {
    SetDirectory(directory);
    SetBaseName(base_name);
    awCacheDescription d(GetDescriptionFileName());
    if (!d.Read()) return false;
    // Frame file names divide cache times by the time per frame.
    if (d.has_time_per_frame && d.time_per_frame <= 0) return false;
    file_type_ = d.GetFileType();
    format_ = d.GetFormat();
    if (d.has_time_per_frame) time_per_frame_ = d.time_per_frame;
    for (int i = 0; i < d.GetExtraCount(); i++) extras_.push_back(d.GetExtra(i));
    for (int i = 0; i < d.GetChannelCount(); i++) {
        std::string name, interpretation;
        int32_t type = 0;
        d.GetChannelName(i, name);
        d.GetChannelInterpretation(i, interpretation);
        d.GetChannelDataType(i, type);
        int index = 0;
        if (AddChannel(name, interpretation, type, index)) {
            awCacheChannel* c = channels_[size_t(index)].get();
            c->SetSamplingType(d.GetChannelSamplingType(i));
            c->SetSampling(d.GetChannelSamplingRate(i), d.GetChannelStartTime(i), d.GetChannelEndTime(i));
        }
    }
    return true;
}

bool awCacheFile::WriteDescription() { return WriteDescriptionTo(GetDescriptionFileName()); }

bool awCacheFile::WriteDescriptionTo(const std::string& file_name) {
    awCacheDescription d(file_name);
    d.SetFileType(file_type_);
    d.SetFormat(format_);
    int32_t start = 0, end = 0;
    GetTimeRange(start, end);
    d.SetTimeRange(start, end);
    d.time_per_frame = time_per_frame_;
    d.version = "2.0";
    for (const std::string& e : extras_) d.AddExtra(e);
    for (const auto& c : channels_)
        d.AddChannel(c->GetName(), c->GetDataType(), c->GetInterpretation(), c->GetSamplingType(), c->GetSamplingRate(),
                     c->GetStartTime(), c->GetEndTime());
    return d.Write();
}

void awCacheFile::SetRequestedTime(int32_t t) {
    std::lock_guard<std::mutex> g(requested_lock_);
    requested_time_ = t;
    requested_time_set_ = true;
}

int32_t awCacheFile::GetRequestedTime() {
    std::lock_guard<std::mutex> g(requested_lock_);
    return requested_time_;
}

bool awCacheFile::OpenFrame(int32_t t) { return io_ && io_->Open(GetFrameFileName(t)); }

bool awCacheFile::ListFrameTimes(std::vector<int32_t>& times) {
    times.clear();
    std::unique_ptr<awFileHandle> dir =
        awFileSystem::Get().CreateHandle(directory_.empty() ? std::string(".") : directory_);
    std::vector<std::string> names;
    if (!dir || dir->List(names, false).GetCode() != 0) return false;
    int32_t lo = 0, hi = 0;
    const bool ranged = GetTimeRange(lo, hi);
    const std::string prefix = base_name_ + "Frame";
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        const std::string base = awFilePath(name, '/').GetBaseName();
        if (base.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = base.substr(prefix.size());
        const size_t tick_at = rest.find("Tick");
        const std::string frame = rest.substr(0, tick_at);
        const std::string tick = tick_at == std::string::npos ? std::string("0") : rest.substr(tick_at + 4);
        const int64_t t = int64_t(std::atol(frame.c_str())) * time_per_frame_ + std::atol(tick.c_str());
        if (t < INT32_MIN || t > INT32_MAX) continue;
        if (ranged && (t < lo || t > hi)) continue;
        times.push_back(int32_t(t));
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return true;
}

bool awCacheFile::ScanSampleTimes(awCacheChannel& c) {
    if (!io_ || !io_->Rewind()) return false;
    while (io_->NextTimeBlock()) {
        int32_t t = 0;
        if (!io_->ReadTime(t)) {
            io_->SkipTimeBlock();
            break;
        }
        if (io_->FindChannel(c.GetName())) c.AddSampleTime(t);
        if (!io_->SkipTimeBlock()) break;
    }
    return true;
}

bool awCacheFile::LoadChannelSampleTimes(awCacheChannel& c) {
    if (!io_) return false;
    if (file_type_ == kOneFilePerFrame) {
        if (!frame_times_listed_) {
            if (!ListFrameTimes(frame_times_)) return false;
            frame_times_listed_ = true;
        }
        for (int32_t t : frame_times_) {
            if (!OpenFrame(t)) continue;
            if (io_->NextTimeBlock() && io_->FindChannel(c.GetName())) c.AddSampleTime(t);
            io_->Close();
        }
        return true;
    }
    if (file_type_ == kOneFile) return ScanSampleTimes(c);
    return false;
}

bool awCacheFile::LoadSampleTimes() {
    bool ok = true;
    for (const auto& c : channels_)
        if (c->GetSamplingType() == kIrregular && c->HasNoSampleTimes()) ok = LoadChannelSampleTimes(*c) && ok;
    return ok;
}

bool awCacheFile::GetNextSampleTime(int32_t t, int32_t& out) {
    LoadSampleTimes();
    bool any = false;
    for (const auto& c : channels_) {
        int32_t n = 0;
        if (c->GetNextSampleTime(t, n) && (!any || n < out)) {
            out = n;
            any = true;
        }
    }
    return any;
}

bool awCacheFile::GetPreviousSampleTime(int32_t t, int32_t& out) {
    LoadSampleTimes();
    bool any = false;
    for (const auto& c : channels_) {
        int32_t p = 0;
        if (c->GetPreviousSampleTime(t, p) && (!any || p > out)) {
            out = p;
            any = true;
        }
    }
    return any;
}

bool awCacheFile::CheckDataSize(int32_t type, int32_t count) {
    const int size = awCacheElementSize(type);
    if (!size || count < 0) return false;
    return io_->PeekChunkSize() == int64_t(count) * size;
}

bool awCacheFile::GetElementCount(int index, int32_t t, int32_t& count) {
    if (ReadElementCountFromFile(index, t, count)) return true;
    // The declared grid may name a block the data lacks: list the times
    // really present and try once more.
    awCacheChannel* c = GetChannel(index);
    if (!c || c->GetSamplingType() != kRegular) return false;
    c->SetSamplingType(kIrregular);
    return ReadElementCountFromFile(index, t, count);
}

bool awCacheFile::ReadElementCountFromFile(int index, int32_t t, int32_t& count) {
    awCacheChannel* c = GetChannel(index);
    if (!c || !io_) return false;
    if (c->GetSamplingType() == kIrregular && c->HasNoSampleTimes()) LoadChannelSampleTimes(*c);
    int32_t at = t;
    if (!c->IsSampleTime(t) && !c->GetPreviousSampleTime(t, at)) at = c->GetStartTime();
    bool ok = false;
    if (file_type_ == kOneFile) {
        int32_t found = 0;
        if (!io_->IsOpen() || !io_->FindTime(at, found)) return false;
        if (io_->FindChannel(c->GetName())) {
            count = io_->ReadSize();
            ok = CheckDataSize(c->GetDataType(), count);
        }
        io_->SkipTimeBlock();
    } else if (file_type_ == kOneFilePerFrame) {
        if (!OpenFrame(at)) return false;
        if (io_->NextTimeBlock() && io_->FindChannel(c->GetName())) {
            count = io_->ReadSize();
            ok = CheckDataSize(c->GetDataType(), count);
        }
        io_->Close();
    }
    return ok;
}

bool awCacheFile::ReadChannelData(int32_t type, void* data, int32_t count) {
    switch (type) {
    case kDoubleArray: return io_->ReadDoubleArray(static_cast<double*>(data), count);
    case kDoubleVectorArray: return io_->ReadDoubleVectorArray(static_cast<double*>(data), count);
    case kInt32Array: return io_->ReadIntArray(static_cast<int32_t*>(data), count);
    case kFloatArray: return io_->ReadFloatArray(static_cast<float*>(data), count);
    case kFloatVectorArray: return io_->ReadFloatVectorArray(static_cast<float*>(data), count);
    default: return false;
    }
}

bool awCacheFile::ReadSampleFromFile(int index, int32_t t, int32_t count, void* data, int32_t& out_count) {
    awCacheChannel* c = GetChannel(index);
    if (!c || !io_ || !io_->IsOpen()) return false;
    int32_t found = 0;
    if (file_type_ == kOneFilePerFrame ? !io_->NextTimeBlock() : !io_->FindTime(t, found)) return false;
    bool ok = false;
    if (io_->FindChannel(c->GetName())) {
        out_count = io_->ReadSize();
        ok = out_count == count && ReadChannelData(c->GetDataType(), data, count);
    }
    io_->SkipTimeBlock();
    return ok;
}

std::vector<int32_t> awCacheFile::CollectWindowTimes(int32_t t) {
    std::vector<int32_t> times;
    if (window_size_ < 3) return times;
    times.push_back(t);
    int32_t cur = t;
    for (int i = 0; i < window_size_ - 2; i++) {
        int32_t next = 0;
        if (!GetNextSampleTime(cur, next)) break;
        times.push_back(next);
        cur = next;
    }
    int32_t prev = 0;
    if (GetPreviousSampleTime(t, prev)) times.push_back(prev);
    return times;
}

bool awCacheFile::LoadSamples(int32_t t, const std::vector<int32_t>& keep) {
    for (const auto& c : channels_)
        if (c->GetSampleCount() > window_size_) c->EvictSample(keep);
    const bool per_frame = file_type_ == kOneFilePerFrame;
    if (per_frame) {
        if (!OpenFrame(t)) return false;
    } else if (!io_ || !io_->IsOpen()) {
        return false;
    }
    auto finish = [&](bool result) {
        if (per_frame) io_->Close();
        return result;
    };
    int32_t found = 0;
    if (per_frame ? !io_->NextTimeBlock() : !io_->FindTime(t, found)) return finish(false);
    for (;;) {
        if (io_->PeekChunkSize() < 0) break;
        std::string name;
        if (!io_->ReadChannelName(name)) continue;
        const int32_t count = io_->ReadSize();
        int index = 0;
        if (!FindChannel(name, index)) {
            io_->SkipChunk();
            continue;
        }
        awCacheChannel* c = channels_[size_t(index)].get();
        if (!CheckDataSize(c->GetDataType(), count)) {
            io_->SkipTimeBlock();
            return finish(false);
        }
        std::unique_ptr<uint8_t[]> block = AllocChannelBuffer(index, count);
        if (!block || !ReadChannelData(c->GetDataType(), block.get(), count) ||
            !c->StoreSample(block.get(), count, t, false)) {
            io_->SkipTimeBlock();
            return finish(false);
        }
    }
    io_->SkipTimeBlock();
    return finish(true);
}

bool awCacheFile::ReadSample(int index, int32_t t, int32_t count, void* data, int32_t& out_count) {
    out_count = 0;
    awCacheChannel* c = GetChannel(index);
    if (!c || t < c->GetStartTime() || t > c->GetEndTime()) return false;
    if (!windowed_) {
        if (file_type_ == kOneFile) return ReadSampleFromFile(index, t, count, data, out_count);
        if (!OpenFrame(t)) return false;
        const bool ok = ReadSampleFromFile(index, t, count, data, out_count);
        io_->Close();
        return ok;
    }
    if (!c->IsSampleTime(t)) return false;
    const bool hit = c->CopySample(data, count, t);
    SetRequestedTime(t);
    if (hit) return true;
    LoadSamples(t, CollectWindowTimes(t));
    return c->CopySample(data, count, t);
}

bool awCacheFile::ReadLinear(int index, int32_t t0, int32_t t1, int32_t t, int32_t count, void* data) {
    awCacheChannel* c = GetChannel(index);
    if (!c || count == 0 || !data) return false;
    auto a = AllocChannelBuffer(index, count), b = AllocChannelBuffer(index, count);
    if (!a || !b) return false;
    int32_t n = 0;
    if (!ReadSample(index, t0, count, a.get(), n) || !ReadSample(index, t1, count, b.get(), n)) return false;
    const double w = double(t - t0) / double(t1 - t0);
    const size_t values = size_t(count) * size_t(awCacheValuesPerElement(c->GetDataType()));
    const int32_t type = c->GetDataType();
    for (size_t i = 0; i < values; i++) {
        if (IsDoubleType(type)) {
            double x, y;
            std::memcpy(&x, a.get() + i * 8, 8);
            std::memcpy(&y, b.get() + i * 8, 8);
            const double r = x * (1 - w) + y * w;
            std::memcpy(static_cast<uint8_t*>(data) + i * 8, &r, 8);
        } else if (IsFloatType(type)) {
            float x, y;
            std::memcpy(&x, a.get() + i * 4, 4);
            std::memcpy(&y, b.get() + i * 4, 4);
            const float r = float(double(x) * (1 - w) + double(y) * w);
            std::memcpy(static_cast<uint8_t*>(data) + i * 4, &r, 4);
        } else {
            int32_t x, y;
            std::memcpy(&x, a.get() + i * 4, 4);
            std::memcpy(&y, b.get() + i * 4, 4);
            const int32_t r = int32_t(double(x) * (1 - w) + double(y) * w);
            std::memcpy(static_cast<uint8_t*>(data) + i * 4, &r, 4);
        }
    }
    return true;
}

namespace {
template <class T> T CatmullRom(T p0, T p1, T p2, T p3, T u) {
    return T(0.5) * (T(2) * p1 + (p2 - p0) * u + (T(2) * p0 - T(5) * p1 + T(4) * p2 - p3) * u * u +
                     (-p0 + T(3) * p1 - T(3) * p2 + p3) * u * u * u);
}
}  // namespace

float awCacheFile::CatmullRomFloat(float p0, float p1, float p2, float p3, float u) {
    return CatmullRom(p0, p1, p2, p3, u);
}
double awCacheFile::CatmullRomDouble(double p0, double p1, double p2, double p3, double u) {
    return CatmullRom(p0, p1, p2, p3, u);
}

bool awCacheFile::ReadCubic(int index, int32_t t0, int32_t t1, int32_t t, int32_t count, void* data) {
    awCacheChannel* c = GetChannel(index);
    if (!c || count == 0 || !data) return false;
    auto p0 = AllocChannelBuffer(index, count), p1 = AllocChannelBuffer(index, count),
         p2 = AllocChannelBuffer(index, count), p3 = AllocChannelBuffer(index, count);
    if (!p0 || !p1 || !p2 || !p3) return false;
    int32_t n = 0;
    if (!ReadSample(index, t0, count, p1.get(), n) || !ReadSample(index, t1, count, p2.get(), n)) return false;
    const int32_t type = c->GetDataType();
    const size_t bytes = size_t(count) * size_t(awCacheElementSize(type));
    int32_t tp = 0, tn = 0;
    if (!(c->GetPreviousSampleTime(t0, tp) && ReadSample(index, tp, count, p0.get(), n)))
        std::memcpy(p0.get(), p1.get(), bytes);
    if (!(c->GetNextSampleTime(t1, tn) && ReadSample(index, tn, count, p3.get(), n)))
        std::memcpy(p3.get(), p2.get(), bytes);
    const double u = double(t - t0) / double(t1 - t0);
    const size_t values = size_t(count) * size_t(awCacheValuesPerElement(type));
    auto at = [](const std::unique_ptr<uint8_t[]>& p, size_t i, size_t w) { return p.get() + i * w; };
    for (size_t i = 0; i < values; i++) {
        if (IsDoubleType(type)) {
            double v[4];
            std::memcpy(&v[0], at(p0, i, 8), 8);
            std::memcpy(&v[1], at(p1, i, 8), 8);
            std::memcpy(&v[2], at(p2, i, 8), 8);
            std::memcpy(&v[3], at(p3, i, 8), 8);
            const double r = CatmullRomDouble(v[0], v[1], v[2], v[3], u);
            std::memcpy(static_cast<uint8_t*>(data) + i * 8, &r, 8);
        } else if (IsFloatType(type)) {
            float v[4];
            std::memcpy(&v[0], at(p0, i, 4), 4);
            std::memcpy(&v[1], at(p1, i, 4), 4);
            std::memcpy(&v[2], at(p2, i, 4), 4);
            std::memcpy(&v[3], at(p3, i, 4), 4);
            const float r = CatmullRomFloat(v[0], v[1], v[2], v[3], float(u));
            std::memcpy(static_cast<uint8_t*>(data) + i * 4, &r, 4);
        } else {
            int32_t v[4];
            std::memcpy(&v[0], at(p0, i, 4), 4);
            std::memcpy(&v[1], at(p1, i, 4), 4);
            std::memcpy(&v[2], at(p2, i, 4), 4);
            std::memcpy(&v[3], at(p3, i, 4), 4);
            const int32_t r = int32_t(CatmullRomFloat(float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(u)));
            std::memcpy(static_cast<uint8_t*>(data) + i * 4, &r, 4);
        }
    }
    return true;
}

bool awCacheFile::ReadInterpolated(int index, int32_t t, int32_t count, void* data, bool retried) {
    awCacheChannel* c = GetChannel(index);
    if (!c || c->GetInterpolation() == kNoInterpolation) return false;
    if (c->GetSamplingType() == kIrregular && c->HasNoSampleTimes()) LoadChannelSampleTimes(*c);
    if (c->HasNoSampleTimes()) return false;
    int32_t n = 0;
    if (t <= c->GetStartTime()) return ReadSample(index, c->GetStartTime(), count, data, n);
    if (t >= c->GetEndTime()) return ReadSample(index, c->GetEndTime(), count, data, n);
    int32_t t0 = 0, t1 = 0;
    if (!c->GetPreviousSampleTime(t, t0) || !c->GetNextSampleTime(t, t1)) return false;
    bool ok = false;
    switch (c->GetInterpolation()) {
    case kPrevious: return ReadSample(index, t0, count, data, n);
    case kNext: return ReadSample(index, t1, count, data, n);
    case kLinear: ok = ReadLinear(index, t0, t1, t, count, data); break;
    case kCubic: ok = ReadCubic(index, t0, t1, t, count, data); break;
    default: return false;
    }
    if (ok) return true;
    // The declared grid does not match the blocks present: list the times
    // really in the data and try once more.
    if (!retried && c->GetSamplingType() == kRegular) {
        c->SetSamplingType(kIrregular);
        return ReadInterpolated(index, t, count, data, true);
    }
    return false;
}

bool awCacheFile::ReadChannel(int index, int32_t t, int32_t count, void* data, int32_t& out_count) {
    out_count = 0;
    awCacheChannel* c = GetChannel(index);
    if (!c || !data || count < 0 || awCacheElementSize(c->GetDataType()) == 0) return false;
    if (ReadSample(index, t, count, data, out_count)) return true;
    return ReadInterpolated(index, t, count, data);
}

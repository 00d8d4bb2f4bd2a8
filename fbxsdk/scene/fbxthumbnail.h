#pragma once
// A small uncompressed picture kept with a document (the scene thumbnail of
// its document information): raw RGB or RGBA pixels at 64 x 64, 128 x 128
// or a custom size taken from "CustomWidth" and "CustomHeight".
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxThumbnail : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxThumbnail, FbxObject)
public:
    enum EDataFormat { eRGB_24 = 0, eRGBA_32 = 1 };
    enum EImageSize { eNotSet = 0, e64x64 = 64, e128x128 = 128, eCustomSize = -1 };

    void ConstructProperties(bool force_set) override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    // Format, then size, then the pixels of a thumbnail of the same class.
    FbxObject& Copy(const FbxObject& object) override;

    EDataFormat GetDataFormat() const { return format_; }
    // 0 and 1 only; anything else changes nothing.
    void SetDataFormat(EDataFormat format);
    EImageSize GetSize() const { return size_; }
    // Frees the pixels; a size of 64, 128 or -1 (the custom properties read
    // now) gets a new buffer of its byte size, anything else leaves none.
    void SetSize(EImageSize size);
    // The byte size of the size and format (0 without a size).
    int GetSizeInBytes() const;
    // The pixels, or null without a buffer.
    unsigned char* GetThumbnailImage() { return image_.empty() ? nullptr : image_.data(); }
    const unsigned char* GetThumbnailImage() const { return image_.empty() ? nullptr : image_.data(); }
    // Copies the byte size's worth of pixels (never more than the buffer
    // holds); false without a size.
    bool SetThumbnailImage(const unsigned char* image);

    FbxPropertyInt CustomHeight, CustomWidth;

private:
    EDataFormat format_ = eRGB_24;
    EImageSize size_ = eNotSet;
    int custom_height_ = 0, custom_width_ = 0;
    std::vector<unsigned char> image_;
};

}  // namespace fbxsdk

#pragma once
// Typed events an object hands to the handlers registered on it, and the
// event a reader sends for each document a file refers to.
#include <functional>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// The handlers of one object, each for one event type, called in the order
// they were added when an event of exactly that type is emitted.
class FbxEmitter {
public:
    // Answers a handle for RemoveHandler.
    template <class Event> int AddHandler(std::function<void(const Event&)> call) {
        if (!call) return 0;
        Handler h;
        h.type = Event::GetStaticTypeId();
        h.id = ++last_id_;
        h.call = [call = std::move(call)](const void* event) { call(*static_cast<const Event*>(event)); };
        handlers_.push_back(std::move(h));
        return last_id_;
    }
    bool RemoveHandler(int id);
    int GetHandlerCount() const { return (int)handlers_.size(); }
    template <class Event> void Emit(const Event& event) const { EmitOfType(Event::GetStaticTypeId(), &event); }

private:
    struct Handler {
        int type = 0;
        int id = 0;
        std::function<void(const void*)> call;
    };
    void EmitOfType(int type, const void* event) const;
    std::vector<Handler> handlers_;
    int last_id_ = 0;
};

// A document that a file being read refers to: its name, the FBX type of
// the document ("Library", "Scene", ...), the path of the documents above it
// ("A::B", empty for a root document) and the file it was saved in.
class FbxEventReferencedDocument {
public:
    static int GetStaticTypeId() { return FbxEventBase::GetStaticTypeId("FbxEventReferencedDocument"); }
    FbxString mDocumentName;
    FbxString mObjectType;
    FbxString mParentDocumentPath;
    FbxString mFilePathUrl;
};

}  // namespace fbxsdk

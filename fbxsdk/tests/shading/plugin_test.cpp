// Plug-ins registered with a manager: looked up by name and version, and
// unloaded item by item before the manager goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
// What the items and plug-ins did, in order.
struct Journal {
    std::vector<std::string> lines;
};

class Item : public FbxPlugInItem {
public:
    Item(Journal& j, const char* name, bool result) : j_(j), name_(name), result_(result) {}

protected:
    bool UnloadItem() override {
        j_.lines.push_back(std::string("unload ") + name_);
        return result_;
    }

private:
    Journal& j_;
    const char* name_;
    bool result_;
};

class PlugIn : public FbxPlugIn {
public:
    PlugIn(Journal& j, const char* name, const char* version) : FbxPlugIn({name, version}), j_(j) {}

protected:
    bool SpecificTerminate(Definition& d) override {
        j_.lines.push_back(std::string("terminate ") + d.name.Buffer() + " " + d.version.Buffer());
        return true;
    }

private:
    Journal& j_;
};
}  // namespace

TEST(PlugIns, UnloadingRunsTheActiveItemsThenTheTermination) {
    struct Case {
        const char* what;
        std::vector<bool> active;  // one item each; none: no item list
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases = {
        {"no items", {}, {}},
        {"two active", {true, true}, {"unload a", "unload b", "terminate tool 1.0"}},
        {"one inactive", {false, true}, {"unload b", "terminate tool 1.0"}},
        {"all inactive", {false, false}, {"terminate tool 1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestManager M;
        Journal j;
        PlugIn p(j, "tool", "1.0");
        std::vector<FbxPlugInItem*> items;
        const char* names[] = {"a", "b"};
        for (size_t i = 0; i < c.active.size(); i++) {
            auto item = std::make_unique<Item>(j, names[i], i == 0);
            item->SetActive(c.active[i]);
            item->SetObject(FbxObject::Create(M.m, names[i]));
            items.push_back(item.get());
            p.AddItem(std::move(item));
        }
        const int objects = M.m->GetObjectCount();
        p.Unload();
        EXPECT_EQ(j.lines, c.journal);
        EXPECT_EQ(p.IsUnloaded(), !c.active.empty());
        int destroyed = 0;
        for (size_t i = 0; i < items.size(); i++) {
            EXPECT_FALSE(items[i]->IsActive());
            EXPECT_EQ(items[i]->GetObject() == nullptr, (bool)c.active[i]);
            destroyed += c.active[i];
        }
        EXPECT_EQ(M.m->GetObjectCount(), objects - destroyed);
        // A second unloading finds every item inactive.
        j.lines.clear();
        if (!items.empty()) {
            EXPECT_FALSE(items[0]->Unload());
            p.Unload();
            EXPECT_EQ(j.lines, std::vector<std::string>{"terminate tool 1.0"});
        }
    }
}

TEST(PlugIns, TheManagerFindsAndUnloadsItsPlugIns) {
    Journal j;
    FbxManager* m = FbxManager::Create();
    auto first = std::make_unique<PlugIn>(j, "tool", "1.0");
    first->AddItem(std::make_unique<Item>(j, "a", true));
    // The item owns an object of the manager: it goes with the item, before
    // the manager destroys the rest.
    first->GetItem(0)->SetObject(FbxScene::Create(m, "scratch"));
    FbxPlugIn* tool = first.get();
    m->RegisterPlugIn(std::move(first));
    m->RegisterPlugIn(std::make_unique<PlugIn>(j, "tool", "2.0"));
    auto other = std::make_unique<PlugIn>(j, "other", "1.0");
    other->AddItem(std::make_unique<Item>(j, "b", true));
    m->RegisterPlugIn(std::move(other));
    m->RegisterPlugIn(nullptr);
    EXPECT_EQ(m->GetPlugInCount(), 3);
    EXPECT_EQ(m->FindPlugIn("tool", "1.0"), tool);
    EXPECT_EQ(m->FindPlugIn("tool", "2.0"), m->GetPlugIn(1));
    EXPECT_EQ(m->FindPlugIn("Tool", "1.0"), nullptr);
    EXPECT_EQ(m->FindPlugIn("tool", "1"), nullptr);
    EXPECT_EQ(m->GetPlugIn(3), nullptr);
    m->Destroy();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"unload a", "terminate tool 1.0", "unload b", "terminate other 1.0"}));
}

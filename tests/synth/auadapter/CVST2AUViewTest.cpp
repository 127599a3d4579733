#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/vst/AEffEditor.h"
#include "synth/auadapter/AuUnitFixture.h"

namespace {

// An editor that records what the view asks of it.
struct FakeEditor : CVST2AUViewEditor {
    static inline int instances = 0;
    static inline int idles = 0;
    static inline int lastX = 0, lastY = 0, draws = 0;
    static inline bool closed = false;
    ERect r{0, 0, 300, 400};
    FakeEditor() { ++instances; }
    ~FakeEditor() override { --instances; }
    ERect* rect() override { return &r; }
    bool open(void*) override { return true; }
    void close() override { closed = true; }
    void idle() override { ++idles; }
    void draw(ERect*) override { ++draws; }
    void mouse(int x, int y) override { lastX = x, lastY = y; }
};

std::unique_ptr<CVST2AUViewEditor> makeFake(AudioEffectX*) {
    return std::make_unique<FakeEditor>();
}

struct Gesture {
    AudioUnitParameterID id;
    uint32_t event;
};
std::vector<Gesture> gestures;
void listener(void*, AudioUnitCarbonView, const AudioUnitParameter* p, uint32_t event, const void*) {
    gestures.push_back(Gesture{p->mParameterID, event});
}

class CVST2AUViewTest : public AuUnitTest {
protected:
    void SetUp() override {
        AuUnitTest::SetUp();
        // The view finds its bundle among the loaded objects, as in a host.
        bundle_ = dlopen(FR7700_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(bundle_, nullptr);
        CVST2AUView::setEditorFactory(makeFake);
        FakeEditor::idles = FakeEditor::draws = 0;
        FakeEditor::closed = false;
        gestures.clear();
        window_.portBounds = Rect{50, 100, 650, 900};
        ASSERT_EQ(OpenComponentInstance(viewEntry, ComponentDescription{}, &host.context(), &view_), noErr);
        ASSERT_EQ(AudioUnitCarbonViewSetEventListener(view_, listener, nullptr), noErr);
    }
    void TearDown() override {
        CloseComponent(view_);
        CVST2AUView::setEditorFactory(nullptr);
        if (bundle_) dlclose(bundle_);
    }
    OSStatus create(Float32Point location) {
        const Float32Point size{10, 10};
        return AudioUnitCarbonViewCreate(view_, unit(), &window_, nullptr, &location, &size, &pane_);
    }
    bool send(uint32_t eventClass, uint32_t kind, Float32Point where, CarbonEvent* out = nullptr) {
        CarbonEvent e{eventClass, kind, where, kControlNoPart};
        const bool handled = SendControlEvent(pane_, &e);
        if (out) *out = e;
        return handled;
    }
    CVST2AUView& view() {
        return *static_cast<CVST2AUView*>(static_cast<ComponentBase*>(GetComponentInstanceStorage(view_)));
    }

    void* bundle_ = nullptr;
    CarbonWindow window_{};
    AudioUnitCarbonView view_ = nullptr;
    ControlRef pane_ = nullptr;
};

}  // namespace

TEST_F(CVST2AUViewTest, CreateMovesTheEditorAndSizesThePane) {
    ASSERT_EQ(create({10.7f, 20.2f}), noErr);
    ERect* r = view().editor()->rect();
    EXPECT_EQ(r->left, 10);
    EXPECT_EQ(r->top, 20);
    EXPECT_EQ(r->right, 410);
    EXPECT_EQ(r->bottom, 320);
    // The pane stays at the location and takes the moved rectangle's bottom right as its size.
    EXPECT_EQ(pane_->bounds.left, 10);
    EXPECT_EQ(pane_->bounds.top, 20);
    EXPECT_EQ(pane_->bounds.right, 10 + 410);
    EXPECT_EQ(pane_->bounds.bottom, 20 + 320);
    EXPECT_EQ(plugin().attachedView(), &view());
    EXPECT_EQ(create({0, 0}), kAudioUnitErr_CannotDoInCurrentContext);  // one editor per view
    EXPECT_EQ(FakeEditor::instances, 1);
}

TEST_F(CVST2AUViewTest, EventsReachTheEditorInItsOwnCoordinates) {
    ASSERT_EQ(create({10, 20}), noErr);
    EXPECT_TRUE(send(kEventClassMouse, kEventMouseUp, {0, 0}));
    EXPECT_FALSE(send(kEventClassMouse, kEventMouseDown, {0, 0}));
    CarbonEvent hit{};
    EXPECT_TRUE(send(kEventClassControl, kEventControlHitTest, {0, 0}, &hit));
    EXPECT_EQ(hit.controlPart, 16);
    EXPECT_TRUE(send(kEventClassControl, kEventControlClick, {300, 200}));
    EXPECT_EQ(FakeEditor::lastX, 190);
    EXPECT_EQ(FakeEditor::lastY, 130);
    EXPECT_TRUE(send(kEventClassControl, kEventControlContextualMenuClick, {300.9f, 200.5f}));
    EXPECT_EQ(FakeEditor::lastX, 290);
    EXPECT_EQ(FakeEditor::lastY, 180);
    EXPECT_TRUE(send(kEventClassControl, kEventControlDraw, {0, 0}));
    EXPECT_EQ(FakeEditor::draws, 1);
    EXPECT_FALSE(send(kEventClassControl, kEventControlHit, {0, 0}));
    host.mainLoop().run(0.45);
    EXPECT_EQ(FakeEditor::idles, 5);  // at 0, 0.1, 0.2, 0.3 and 0.4 s
}

TEST_F(CVST2AUViewTest, EditGesturesReachTheHostListenerWhileTheViewIsOpen) {
    ASSERT_EQ(create({0, 0}), noErr);
    plugin().beginEdit(7);
    plugin().endEdit(7);
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].id, 7u);
    EXPECT_EQ(gestures[0].event, kAudioUnitCarbonViewEvent_MouseDownInControl);
    EXPECT_EQ(gestures[1].event, kAudioUnitCarbonViewEvent_MouseUpInControl);
    CloseComponent(view_);
    view_ = nullptr;
    EXPECT_EQ(plugin().attachedView(), nullptr);
    plugin().beginEdit(7);
    EXPECT_EQ(gestures.size(), 2u);
    EXPECT_EQ(FakeEditor::instances, 0);
    EXPECT_TRUE(FakeEditor::closed);
}

TEST_F(CVST2AUViewTest, UnitClosedBeforeItsViewLeavesTheViewHarmless) {
    ASSERT_EQ(host.initialize(), noErr);
    ASSERT_EQ(create({0, 0}), noErr);
    host.close();
    EXPECT_EQ(FakeEditor::instances, 0);
    EXPECT_EQ(host.mainLoop().timerCount(), 0u);
    // The pane still routes events; the view has nothing left to drive.
    EXPECT_FALSE(send(kEventClassControl, kEventControlDraw, {0, 0}));
    host.mainLoop().run(1.0);
    EXPECT_EQ(FakeEditor::idles, 0);
}

TEST_F(CVST2AUViewTest, WithoutAnEditorTheViewFailsCleanly) {
    CVST2AUView::setEditorFactory(nullptr);
    EXPECT_EQ(create({0, 0}), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(plugin().attachedView(), nullptr);
    EXPECT_EQ(host.mainLoop().timerCount(), 0u);
}

TEST_F(AuUnitTest, ClosingTheUnitLeavesTheEditorItsViewOwns) {
    auto editor = std::make_unique<AEffEditor>(effect());
    plugin().setEditor(editor.get());
    host.close();
    // The editor outlives the unit and no longer points into it (the sanitizer build checks).
    editor.reset();
}

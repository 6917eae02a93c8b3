// The built UI binary as a host loads it: dlopen, lv2ui_descriptor, a parent
// X window of the host's own, idle calls. Hosts such as Ardour open and close
// a plug-in's UI many times in one process, and show several at once; each
// must come up, follow the scale the plug-in reports and go away cleanly.
// Needs an X display (ctest runs it under Xvfb).

#include "Lv2Ports.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace quorin;

namespace
{
struct Binary
{
    void* handle = dlopen (QUORIN_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
    ~Binary() { if (handle != nullptr) dlclose (handle); }

    const LV2UI_Descriptor* descriptor() const
    {
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (handle, "lv2ui_descriptor"));
        return entry != nullptr ? entry (0) : nullptr;
    }
};

// One host window with the features a host like jalv or Ardour offers.
class Host
{
public:
    explicit Host (Display* d) : display (d)
    {
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        parentFeature.data = reinterpret_cast<void*> (parent);
    }
    ~Host() { XDestroyWindow (display, parent); XSync (display, False); }

    LV2UI_Handle open (const LV2UI_Descriptor& ui, const char* pluginUri = lv2::kPluginUri, bool withParent = true)
    {
        descriptor = &ui;
        std::vector<const LV2_Feature*> list { &mapFeature, &resizeFeature, &touchFeature };
        if (withParent)
            list.push_back (&parentFeature);
        list.push_back (nullptr);
        handle = ui.instantiate (&ui, pluginUri, "", write, this, &widget, list.data());
        return handle;
    }

    void close()
    {
        descriptor->cleanup (handle);
        handle = nullptr;
    }

    // Idle calls at the host's pace for a while.
    void idleFor (std::chrono::milliseconds time)
    {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
        for (const auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;)
        {
            EXPECT_EQ (idle->idle (handle), 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }
    }

    // Idle calls until the UI's window is on screen, where a click reaches
    // it: on a busy machine that can take far longer than a host's first idle calls.
    bool idleUntilShown (std::chrono::seconds atMost = std::chrono::seconds (30))
    {
        const auto window = (Window) reinterpret_cast<std::uintptr_t> (widget);
        for (const auto end = std::chrono::steady_clock::now() + atMost; std::chrono::steady_clock::now() < end;)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable)
                return true;
            idleFor (std::chrono::milliseconds (100));
        }
        return false;
    }

    void report (std::uint32_t port, float value) { descriptor->port_event (handle, port, sizeof value, 0, &value); }

    // A left click at a point of the UI's window, made as a user makes one:
    // the pointer moved there and the button pressed and released through
    // the XTEST extension, so the server times and routes them as a mouse's.
    void click (int x, int y)
    {
        const auto window = (Window) reinterpret_cast<std::uintptr_t> (widget);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, Button1, True, CurrentTime);
        XTestFakeButtonEvent (display, Button1, False, CurrentTime);
        XFlush (display);
    }

    Display* display;
    Window parent = 0;
    LV2UI_Widget widget = nullptr;
    std::vector<std::pair<int, int>> sizes;   // what the UI asked the host for
    std::vector<std::string> controls;        // "touch 5", "write 5 = 1", "release 5": control ports only, in order

private:
    static void write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data)
    {
        if (protocol != 0 || size != sizeof (float))
            return;
        float value;
        std::memcpy (&value, data, sizeof value);
        static_cast<Host*> (const_cast<void*> (c))->controls.push_back ("write " + std::to_string (port) + " = " + std::to_string ((int) value));
    }

    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    std::map<std::string, LV2_URID> uris;

    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& known = static_cast<Host*> (h)->uris;
        return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
    } };
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int width, int height)
    {
        static_cast<Host*> (h)->sizes.emplace_back (width, height);
        return 0;
    } };
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed)
    {
        static_cast<Host*> (h)->controls.push_back ((grabbed ? "touch " : "release ") + std::to_string (port));
    } };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature touchFeature { LV2_UI__touch, &touch };
    LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    LV2_Feature parentFeature { LV2_UI__parent, nullptr };
};

class UiLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_NE (binary.handle, nullptr) << dlerror();
        ui = binary.descriptor();
        ASSERT_NE (ui, nullptr);
        EXPECT_STREQ (ui->URI, lv2::kUiUri);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The UI's window sits inside the host's.
    bool isChildOf (LV2UI_Widget widget, Window parent) const
    {
        Window root = 0, found = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (display, (Window) reinterpret_cast<std::uintptr_t> (widget), &root, &found, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        return found == parent;
    }

    Binary binary;
    Display* display = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
};

const std::pair<int, int> kOneX { 528, 288 }, kTwoX { 1056, 576 };
} // namespace

TEST_F (UiLifecycle, OpensInTheHostWindowAndFollowsTheKeptScale)
{
    Host host (display);
    ASSERT_NE (host.open (*ui), nullptr);
    ASSERT_NE (host.widget, nullptr);
    EXPECT_TRUE (isChildOf (host.widget, host.parent));
    host.idleFor (std::chrono::milliseconds (300));
    ASSERT_FALSE (host.sizes.empty());
    EXPECT_EQ (host.sizes.back(), kOneX);

    // A session restored at 2x: the plug-in reports its kept scale.
    host.report (lv2::kUiScalePort, 2.0f);
    host.idleFor (std::chrono::milliseconds (300));
    EXPECT_EQ (host.sizes.back(), kTwoX);
    host.close();
}

TEST_F (UiLifecycle, ClosesAndOpensAgainInOneProcess)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        Host host (display);
        ASSERT_NE (host.open (*ui), nullptr);
        host.report (lv2::controlPort (kMixIndex), 25.0f);
        host.idleFor (std::chrono::milliseconds (200));
        ASSERT_FALSE (host.sizes.empty());
        EXPECT_EQ (host.sizes.back(), kOneX);
        host.close();
    }
}

TEST_F (UiLifecycle, TwoAtOnceAndOneCloses)
{
    Host first (display), second (display);
    ASSERT_NE (first.open (*ui), nullptr);
    ASSERT_NE (second.open (*ui), nullptr);
    first.idleFor (std::chrono::milliseconds (200));
    first.close();

    second.report (lv2::kUiScalePort, 2.0f);
    second.idleFor (std::chrono::milliseconds (300));
    EXPECT_EQ (second.sizes.back(), kTwoX);
    second.close();
}

// Hosts record automation only while a control is touched (Ardour), so a
// click on a switch is a touch, the port's write, and the release.
TEST_F (UiLifecycle, AClickOnASwitchIsATouchedWrite)
{
    Host host (display);
    ASSERT_NE (host.open (*ui), nullptr);
    ASSERT_TRUE (host.idleUntilShown()) << "the UI's window never showed";
    host.idleFor (std::chrono::milliseconds (300));
    host.controls.clear();

    host.click (390, 260);   // SYNC, at 1x
    for (int i = 0; i < 100 && host.controls.size() < 3; ++i)
        host.idleFor (std::chrono::milliseconds (100));
    const auto sync = std::to_string (lv2::controlPort (kSyncIndex));
    EXPECT_EQ (host.controls, (std::vector<std::string> { "touch " + sync, "write " + sync + " = 1", "release " + sync }));
    host.close();
}

// Without a parent window, or for another plug-in, there is no UI, and the
// host gets a null handle rather than a window floating on its own.
TEST_F (UiLifecycle, RefusesWhatItCannotShow)
{
    Host host (display);
    testing::internal::CaptureStderr();
    EXPECT_EQ (host.open (*ui, lv2::kPluginUri, false), nullptr);
    EXPECT_EQ (host.open (*ui, "urn:some-other-plugin"), nullptr);
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_NE (said.find ("no parent window"), std::string::npos) << said;
    EXPECT_NE (said.find ("urn:some-other-plugin"), std::string::npos) << said;
}

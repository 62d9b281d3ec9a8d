/*
 * Runs the launch screen. run() shows the version and the spinner, then recordPermissionStates()
 * writes the camera, microphone and photo library access flags into the settings store. run() then
 * asks the main queue to call navigationtoHome() one second later. navigationtoHome() reads the
 * three flags back from the store, so the screen it pushes depends on what was written this launch
 * or kept from an earlier one. services_.store, permissions and queue are dereferenced without
 * checks and must be set before run().
 */
#include "core/splash_flow.h"

#include "core/settings_store.h"
#include "platform/console.h"

namespace qm {

void SplashFlow::run(SplashScreen& screen) {
    screen.setVersionText("Version " + services_.version);
    screen.hideWhiteCover();
    screen.startActivity(2.0);
    recordPermissionStates();
    // An unset isConnected counts as not connected.
    const bool connected = services_.isConnected && services_.isConnected();
    // The indicator is hidden only when connected; offline it stops but stays visible.
    screen.stopActivity(connected);
    // The lambda captures this, so the flow must outlive the one-second delay.
    services_.queue->after(1000, [this] { navigationtoHome(); });
    if (!connected)
        Console::print("No internet connection");
}

void SplashFlow::recordPermissionStates() {
    SettingsStore& store = *services_.store;
    switch (services_.permissions->camera()) {
    // An undetermined camera leaves its flag untouched, so a value stored on an earlier launch
    // still decides the navigation.
    case CaptureAuthorization::NotDetermined:
        break;
    case CaptureAuthorization::Restricted:
        store.setBool("setCameraPermissionBool", false);
        Console::print("Restricted, device owner must approve");
        break;
    case CaptureAuthorization::Denied:
        store.setBool("setCameraPermissionBool", false);
        Console::print("Denied, request permission from settings");
        break;
    case CaptureAuthorization::Authorized:
        store.setBool("setCameraPermissionBool", true);
        Console::print("Authorized, proceed");
        break;
    }
    switch (services_.permissions->microphone()) {
    case RecordPermission::Denied:
        store.setBool("setMicrophonePermissionBool", false);
        break;
    case RecordPermission::Granted:
        store.setBool("setMicrophonePermissionBool", true);
        break;
    case RecordPermission::Undetermined:
        break;
    }
    const char* state = nullptr;
    switch (services_.permissions->photoLibrary()) {
    case PhotoAuthorization::NotDetermined:
        state = "notDetermined _111";
        break;
    case PhotoAuthorization::Restricted:
        state = "restricted";
        break;
    case PhotoAuthorization::Denied:
        state = "denied";
        break;
    case PhotoAuthorization::Authorized:
        state = "authorized";
        break;
    case PhotoAuthorization::Limited:
        state = "limited";
        break;
    }
    // Each of the five enumerators shown sets state, so this returns only for a value outside
    // them.
    if (!state)
        return;
    Console::print(state);
    // Only Authorized stores true; NotDetermined, Restricted, Denied and Limited all store false.
    // The access state is read a second time here.
    store.setBool("setPhotolibraryPermissionBool",
                  services_.permissions->photoLibrary() == PhotoAuthorization::Authorized);
}

void SplashFlow::navigationtoHome() {
    const SettingsStore& store = *services_.store;
    // Absent keys read as false, so any permission never recorded sends the user to the
    // permissions screen.
    const bool allGranted = store.getBool("setCameraPermissionBool") &&
                            store.getBool("setMicrophonePermissionBool") &&
                            store.getBool("setPhotolibraryPermissionBool");
    if (services_.pushScreen)
        services_.pushScreen(allGranted ? "HomeVC" : "AppPermissionViewController");
}

} // namespace qm

#pragma once
// Return (and the keypad's Enter) given an action of its own on one widget,
// instead of pressing the dialog's default button.
#include <Qt>

#include <functional>

class QObject;

namespace tessaly {

enum class ReturnKeyActs {
    OnPress,   // the press runs the action; the release goes on as usual
    OnRelease, // the press is swallowed and the release runs the action
};

// Runs action when Return or Enter reaches watched while at least the
// modifiers given are held; that key goes no further. Other keys, and Return
// without those modifiers, reach watched as before. The filter lives as long
// as watched.
void OnReturnKey(QObject* watched, std::function<void()> action,
                 ReturnKeyActs when = ReturnKeyActs::OnPress,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace tessaly

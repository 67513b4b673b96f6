#pragma once

class QObject;
class QString;

namespace glyphmill::desktop {

// AT-SPI events that Qt's own bridge (6.4) does not send, or sends in a form screen readers
// drop. They go out on the bridge's own connection to the accessibility bus and from the
// object's path there, so a screen reader takes them as the object's own. Each does nothing
// while no bridge is connected.

// `object:state-changed:busy`: the bridge sends state changes only for checked, enabled,
// focused and active.
void raiseBusyChanged(QObject& object, bool busy);

// `object:property-change:accessible-description` carrying the new text. Qt before 6.8 sends
// this event with the object itself in place of the text, which Orca cannot speak and drops;
// a screen reader speaks the new description of the object it is on. From Qt 6.8 the bridge
// sends the text itself, and this sends nothing, so the change is never told twice.
void raiseDescriptionChanged(QObject& object, const QString& description);

}  // namespace glyphmill::desktop

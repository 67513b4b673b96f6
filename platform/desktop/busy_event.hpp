#pragma once

class QObject;

namespace glyphmill::desktop {

// Tells assistive technology that the object's busy state changed, as the AT-SPI event
// `object:state-changed:busy`. Qt's own bridge (6.4) sends state changes only for checked,
// enabled, focused and active, so the event is sent here, on the bridge's own connection to the
// accessibility bus and from the object's path there. Does nothing while no bridge is connected.
void raiseBusyChanged(QObject& object, bool busy);

}  // namespace glyphmill::desktop

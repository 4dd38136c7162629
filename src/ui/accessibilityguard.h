#pragma once

// Qt 6.4's AT-SPI bridge answers org.freedesktop.DBus.Properties.GetAll by
// reading a second argument that the call does not have, and the program
// dies by a segmentation fault; screen readers make that call. Once the
// bridge has put its objects on the accessibility bus, this puts a wrapper in
// their place that answers GetAll itself and hands every other call to Qt's.
// Call once the application object exists; later calls do nothing.
void guardAccessibilityBus();

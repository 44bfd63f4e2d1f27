#pragma once
// Ports on 127.0.0.1 for the tests.
#include <QtGlobal>

#include <string>

// A port nothing listened on a moment ago. Nothing keeps it free: a test of
// a refused connection uses it as it is, and a server process handed it must
// try another when its bind fails.
quint16 UnusedLoopbackPort();

// Whether a server's output says its listening socket could not be bound.
bool SaysAddressInUse(const std::string& output);

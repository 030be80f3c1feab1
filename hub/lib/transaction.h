#pragma once

#include <functional>

class TLibConnection;

// Runs AWork in one transaction on AConnection: committed when AWork returns, rolled back
// when it raises (the exception then passes on). Everything AWork runs must use the same
// connection. A failed begin or commit raises Exception with the engine's message.
void RunInTransaction(TLibConnection* AConnection, const std::function<void()>& AWork);

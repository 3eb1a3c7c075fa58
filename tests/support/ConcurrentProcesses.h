#pragma once
// Runs one piece of work in several processes at once, as several runs of the program on one
// prefix would: the children are forked from the test, wait until all exist, then start
// together. Each child ends with the truth value of its work as exit status.
#include <chrono>
#include <functional>

// True when every child returned true and all ended within the time-out; children still
// running then are killed. index is 0 .. count-1.
bool RunInProcesses(int count, const std::function<bool(int index)>& work, std::chrono::seconds timeout);

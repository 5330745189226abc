// The runs of upgrader-cli that take several units, watch for them, or write events: the ports
// are searched once (all at the same time), the units to take are chosen, those on the package's
// version (or a newer one) are left as they are unless --force, one question asks whether to
// upgrade the others, and each is upgraded by a main window of its own on the one loop. With
// --wait the run goes on: every unit plugged in is upgraded as soon as it answers, until Ctrl-C,
// SIGTERM or the count. And --list: what every port holds, touching no unit.
#pragma once

#include <vector>

#include "wizard/PackageFolder.h"
#include "wizard/console/CommandLine.h"
#include "wizard/console/PortChoice.h"
#include "wizard/console/ServiceReport.h"

// Exit statuses of a run beyond 0 (success) and 1 (not every unit upgraded).
inline constexpr int kUsageError = 2;
inline constexpr int kNothingToDo = 3;

// `Ports`: those that --port named, checked; empty: none named.
int RunBatch(const TCliOptions& Options, const TKitFolders& Folders,
             const std::vector<TNamedPort>& Ports, TServiceRecords& Records);

int RunList(const TCliOptions& Options, const TKitFolders& Folders,
            const std::vector<TNamedPort>& Ports, TServiceRecords& Records);

// The version of the package in the folder (as the upgrader reads it); none without one.
std::optional<String> PackageVersionIn(const TKitFolders& Folders);

#pragma once

#include "VeskAgent/RunFailure.h"
#include "VeskAgent/ToolUseRecord.h"

#include <QList>
#include <QString>

namespace vesk::agent {

// Progress of a stand-alone agent run. Which fields carry meaning depends
// on kind:
//   delta:                                          text
//   toolUseStarted, toolUsePending, toolUseCompleted: record
//   iterationCompleted:                             text (the whole answer of
//                                                   the iteration), toolUses
//   error:                                          failure (the loop itself
//                                                   ends its stream instead)
struct AgentEvent
{
    enum class Kind { delta, toolUseStarted, toolUsePending, toolUseCompleted, iterationCompleted, error };

    Kind kind = Kind::delta;
    QString text;
    ToolUseRecord record;
    QList<ToolUseRecord> toolUses;
    RunFailure failure;
};

} // namespace vesk::agent

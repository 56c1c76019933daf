/*
 * Adds regular-expression literals to the syntax-file scan: each "/" literal found goes into its
 * own list and is painted in the other-pattern colour with the text's font.
 */
#include "syntax/JSFormatParser.h"

#include "syntax/ScriptPatterns.h"

bool JSFormatParser::scanOtherPattern()
{
    // After a name, a number or a closing bracket the "/" divides.
    const platform::Range literal = ScriptPatterns::scanSlashLiteral(*this, &ScriptPatterns::isOpener);
    // A zero length means there is no literal here, and the position is left unchanged.
    if (literal.length == 0)
        return false;
    appendItem(otherPatternItems_, literal, OtherPattern);
    return true;
}

void JSFormatParser::setOtherAttributes(const platform::TextAttributes& attributes, platform::TextStorage& target)
{
    if (!otherPatternItems_.empty())
        setTextAttributes(target, otherPatternItems_, {attributes.font, otherColor()});
}

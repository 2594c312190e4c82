// The table of kernel status codes.
#include "gpu/main/ptxerrorcodes.h"

#include <map>
#include <utility>

#include "qx.h"

namespace Corvantis::GPU {

namespace {

std::string complexResultMessage(const std::string& fn)
{
    return fn + ": needs to return a complex result, but this is not supported for real input X "
                "on the GPU. Use " + fn + "(COMPLEX(X,0)) instead.";
}

const std::map<int, std::pair<std::string, std::string>>& statusTable()
{
    static const std::map<int, std::pair<std::string, std::string>> table = {
        {1000, {"none", "no error occurred."}},
        {1001, {"ACOS", complexResultMessage("ACOS")}},
        {1002, {"ACOSH", complexResultMessage("ACOSH")}},
        {1003, {"ACOTH", complexResultMessage("ACOTH")}},
        {1004, {"ACSC", complexResultMessage("ACSC")}},
        {1005, {"ASEC", complexResultMessage("ASEC")}},
        {1006, {"ASECH", complexResultMessage("ASECH")}},
        {1007, {"ASIN", complexResultMessage("ASIN")}},
        {1008, {"ATANH", complexResultMessage("ATANH")}},
        {1009, {"POWER",
                "POWER: needs to return a complex result, but this is not supported for real input "
                "X and Y on the GPU. Use POWER(COMPLEX(X,0),COMPLEX(Y,0)) instead."}},
        {1010, {"IPOWER", "POWER: Integers can only be raised to positive integral powers."}},
        {1011, {"LOG", complexResultMessage("LOG")}},
        {1012, {"LOG1P", complexResultMessage("LOG1P")}},
        {1013, {"LOG10", complexResultMessage("LOG10")}},
        {1014, {"LOG2", complexResultMessage("LOG2")}},
        {1015, {"LOGICAL", "LOGICAL: NaN's cannot be converted to logicals."}},
        {1016, {"REALLOG", "REALLOG: REALLOG produced complex result."}},
        {1017, {"REALPOW", "REALPOW: REALPOW produced complex result."}},
        {1018, {"REALSQRT", "REALSQRT: REALSQRT produced complex result."}},
        {1019, {"SQRT", complexResultMessage("SQRT")}},
        {1020, {"DOMAIN",
                "A domain error occurred.  It is likely that a complex result is being returned "
                "for real inputs."}},
        {1021, {"UNKNOWN", "An unknown error occurred."}},
    };
    return table;
}

}  // namespace

std::string ptxErrorName(int code)
{
    const auto found = statusTable().find(code);
    return found != statusTable().end() ? found->second.first : "DEFAULT";
}

std::string ptxErrorMessage(int code)
{
    const auto found = statusTable().find(code);
    return found != statusTable().end() ? found->second.second : "An unknown error occurred.";
}

void throwIfPtxError(int code)
{
    if (code == kStatusSuccess) {
        return;
    }
    const std::string id = "zephyrix:gpu:" + ptxErrorName(code);
    qxErrMsgIdAndTxt(id.c_str(), "%s", ptxErrorMessage(code).c_str());
}

}  // namespace Corvantis::GPU

// Reading the kernel description cell.
#include "cudakernel/kerneldescription.h"

#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {

const size_t descriptionElements = 9;

// The element at index when it exists, dense, with exactly n elements of the expected class.
const qxArray* checkedElement(const qxArray* cell, size_t index, uint32_t n, qxClassID expected)
{
    const qxArray* element = index < qxGetNumberOfElements(cell) ? qxGetCell_730(cell, index) : nullptr;
    if (element == nullptr || qxGetNumberOfElements(element) != n || hostClassId(element) != expected ||
        qxIsSparse(element)) {
        throwInvalidDescriptionElement(index);
    }
    return element;
}

}  // namespace

void throwInvalidDescriptionElement(size_t index)
{
    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidArgument", "An invalid argument was supplied for argument %d.",
                     static_cast<int>(index + 1));
}

std::vector<bool> readLogicalVector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected)
{
    // The element is checked before the n entries are made, so a wrong n cannot ask for more
    // memory than the element holds.
    const qxArray* element = checkedElement(cell, index, n, expected);
    std::vector<bool> values(n, false);
    logicalToBoolVector(element, values);
    return values;
}

std::vector<uint32_t> readUint32Vector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected)
{
    const qxArray* element = checkedElement(cell, index, n, expected);
    const uint32_t* data = hostRealData<const uint32_t>(element);
    return std::vector<uint32_t>(data, data + n);
}

std::vector<std::string> readStringVector(const qxArray* cell, size_t index, uint32_t n, qxClassID expected)
{
    const qxArray* element = checkedElement(cell, index, n, expected);
    std::vector<std::string> values(n);
    if (!cellToStringVector(element, values)) {
        throwInvalidDescriptionElement(index);
    }
    return values;
}

bool cellToStringVector(const qxArray* cell, std::vector<std::string>& out)
{
    if (!qxIsVector(cell) || !qxIsCell(cell)) {
        return false;
    }
    const size_t n = qxGetNumberOfElements(cell);
    for (size_t i = 0; i < n; ++i) {
        const qxArray* text = qxGetCell_730(cell, i);
        if (text == nullptr || !qxIsChar(text)) {
            return false;
        }
    }
    out.assign(n, std::string());
    for (size_t i = 0; i < n; ++i) {
        out[i] = qxArrayToStdString(qxGetCell_730(cell, i));
    }
    return true;
}

bool logicalToBoolVector(const qxArray* a, std::vector<bool>& out)
{
    const size_t n = qxGetNumberOfElements(a);
    const uint8_t* bytes = hostRealData<const uint8_t>(a);
    out.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        out[i] = bytes[i] != 0;
    }
    return true;
}

void checkDescriptionCell(const qxArray* cell)
{
    if (cell == nullptr || !qxIsCell(cell)) {
        throwInvalidDescriptionElement(0);
    }
    const size_t count = qxGetNumberOfElements(cell);
    if (count < descriptionElements) {
        throwInvalidDescriptionElement(count);
    }
}

std::string readDescriptionText(const qxArray* cell, size_t index)
{
    const qxArray* element = qxGetCell_730(cell, index);
    if (element == nullptr || !qxIsChar(element)) {
        throwInvalidDescriptionElement(index);
    }
    return qxArrayToStdString(element);
}

uint32_t readDescriptionCount(const qxArray* cell, size_t index)
{
    const qxArray* element = qxGetCell_730(cell, index);
    if (element == nullptr || !qxIsScalar(element) || !(qxIsNumeric(element) || qxIsLogical(element))) {
        throwInvalidDescriptionElement(index);
    }
    return static_cast<uint32_t>(qxGetScalarInt(element));
}

}  // namespace Corvantis::GPU

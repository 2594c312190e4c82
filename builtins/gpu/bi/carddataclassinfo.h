// The class info of zephyrix.gpu.GPUArray: its members, instance data, and custom save and load.
#pragma once

#include "qcos.h"

namespace Corvantis::GPU {

class CardDataClassInfo : public qcos::COSClassInfo {
public:
    const char* getName() const override;
    const char* getDescription() const override;
    const char* getDetailedDescription() const override;
    void defineMembers(qcos::COSClass* cls) override;
    void* createInstanceData() override;
    void destroyInstanceData(qcos::COSInstance* context, void* data) override;
    bool ownsInstanceData() const override;
    bool isMethodNameAllowed(qcos::COSNameID name) const override;
    bool isEventNameReserved(qcos::COSNameID name) const override;
    bool isHandleClass() const override;
    int getPrecedence() const override;
    int getInferiorClassCount() const override;
    bool isAbstractClass() const override;
    bool isConstructOnLoad() const override;
    // The saved form: the cell {1.0, host copy of the data}.
    bool customSave(qcos::COSInstance* instance, qcos::COSValue* value,
                    qcos::COSDataTypePtr* type) override;
    void customLoad(qcos::COSInstance* instance, const qcos::COSValue& value,
                    const qcos::COSDataTypePtr& type) override;
};

}  // namespace Corvantis::GPU

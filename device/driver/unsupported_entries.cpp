// Entry points of the CUDA 3.1 driver that the emulated platform does not provide (arrays,
// textures, surfaces, events, streams, asynchronous copies, host-allocated memory, graphics,
// fat binaries, export tables). Each returns CUDA_ERROR_NOT_INITIALIZED before cuInit (or an
// injected failure) and CUDA_ERROR_UNKNOWN afterwards, touching none of its arguments.
//
// Built with CUDAEMU_OMIT_ONE_ENTRY, the file leaves out cuTexRefGetFlags: that variant of the
// driver lacks exactly one of the 113 entry points.
#include "entry.h"

namespace {

CUresult unsupported(const char* name)
{
    cudaemu::driver::Entry entry(name);
    if (entry.status() != CUDA_SUCCESS)
        return entry.status();
    return CUDA_ERROR_UNKNOWN;
}

}  // namespace

extern "C" {

CUresult cuGetExportTable(const void** ppExportTable, const CUuuid* pExportTableId)
{
    return unsupported(__func__);
}

CUresult cuModuleLoadFatBinary(CUmodule* module, const void* fatCubin)
{
    return unsupported(__func__);
}

CUresult cuModuleGetTexRef(CUtexref* pTexRef, CUmodule hmod, const char* name)
{
    return unsupported(__func__);
}

CUresult cuModuleGetSurfRef(CUsurfref* pSurfRef, CUmodule hmod, const char* name)
{
    return unsupported(__func__);
}

CUresult cuMemAllocHost(void** pp, unsigned int bytesize)
{
    return unsupported(__func__);
}

CUresult cuMemFreeHost(void* p)
{
    return unsupported(__func__);
}

CUresult cuMemHostAlloc(void** pp, size_t bytesize, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuMemHostGetDevicePointer(CUdeviceptr* pdptr, void* p, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuMemHostGetFlags(unsigned int* pFlags, void* p)
{
    return unsupported(__func__);
}

CUresult cuMemcpyDtoA(CUarray dstArray, unsigned int dstIndex, CUdeviceptr srcDevice, unsigned int ByteCount)
{
    return unsupported(__func__);
}

CUresult cuMemcpyAtoD(CUdeviceptr dstDevice, CUarray hSrc, unsigned int SrcIndex, unsigned int ByteCount)
{
    return unsupported(__func__);
}

CUresult cuMemcpyHtoA(CUarray dstArray, unsigned int dstIndex, const void* pSrc, unsigned int ByteCount)
{
    return unsupported(__func__);
}

CUresult cuMemcpyAtoH(void* dstHost, CUarray srcArray, unsigned int srcIndex, unsigned int ByteCount)
{
    return unsupported(__func__);
}

CUresult cuMemcpyAtoA(CUarray dstArray, unsigned int dstIndex, CUarray srcArray, unsigned int srcIndex, unsigned int ByteCount)
{
    return unsupported(__func__);
}

CUresult cuMemcpyHtoDAsync(CUdeviceptr dstDevice, const void* srcHost, unsigned int ByteCount, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpyDtoHAsync(void* dstHost, CUdeviceptr srcDevice, unsigned int ByteCount, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpyDtoDAsync(CUdeviceptr dstDevice, CUdeviceptr srcDevice, unsigned int ByteCount, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpyHtoAAsync(CUarray dstArray, unsigned int dstIndex, const void* pSrc, unsigned int ByteCount, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpyAtoHAsync(void* dstHost, CUarray srcArray, unsigned int srcIndex, unsigned int ByteCount, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpy2DAsync(const CUDA_MEMCPY2D* pCopy, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuMemcpy3DAsync(const CUDA_MEMCPY3D* pCopy, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuParamSetTexRef(CUfunction hfunc, int texunit, CUtexref hTexRef)
{
    return unsupported(__func__);
}

CUresult cuLaunchGridAsync(CUfunction f, int grid_width, int grid_height, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuArrayCreate(CUarray* pHandle, const CUDA_ARRAY_DESCRIPTOR* pAllocateArray)
{
    return unsupported(__func__);
}

CUresult cuArrayGetDescriptor(CUDA_ARRAY_DESCRIPTOR* pArrayDescriptor, CUarray hArray)
{
    return unsupported(__func__);
}

CUresult cuArrayDestroy(CUarray hArray)
{
    return unsupported(__func__);
}

CUresult cuArray3DCreate(CUarray* pHandle, const CUDA_ARRAY3D_DESCRIPTOR* pAllocateArray)
{
    return unsupported(__func__);
}

CUresult cuArray3DGetDescriptor(CUDA_ARRAY3D_DESCRIPTOR* pArrayDescriptor, CUarray hArray)
{
    return unsupported(__func__);
}

CUresult cuTexRefCreate(CUtexref* pTexRef)
{
    return unsupported(__func__);
}

CUresult cuTexRefDestroy(CUtexref hTexRef)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetArray(CUtexref hTexRef, CUarray hArray, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetAddress(unsigned int* ByteOffset, CUtexref hTexRef, CUdeviceptr dptr, unsigned int bytes)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetAddress2D(CUtexref hTexRef, const CUDA_ARRAY_DESCRIPTOR* desc, CUdeviceptr dptr, unsigned int Pitch)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetFormat(CUtexref hTexRef, CUarray_format fmt, int NumPackedComponents)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetAddressMode(CUtexref hTexRef, int dim, CUaddress_mode am)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetFilterMode(CUtexref hTexRef, CUfilter_mode fm)
{
    return unsupported(__func__);
}

CUresult cuTexRefSetFlags(CUtexref hTexRef, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuTexRefGetAddress(CUdeviceptr* pdptr, CUtexref hTexRef)
{
    return unsupported(__func__);
}

CUresult cuTexRefGetArray(CUarray* phArray, CUtexref hTexRef)
{
    return unsupported(__func__);
}

CUresult cuTexRefGetAddressMode(CUaddress_mode* pam, CUtexref hTexRef, int dim)
{
    return unsupported(__func__);
}

CUresult cuTexRefGetFilterMode(CUfilter_mode* pfm, CUtexref hTexRef)
{
    return unsupported(__func__);
}

CUresult cuTexRefGetFormat(CUarray_format* pFormat, int* pNumChannels, CUtexref hTexRef)
{
    return unsupported(__func__);
}

#ifndef CUDAEMU_OMIT_ONE_ENTRY
CUresult cuTexRefGetFlags(unsigned int* pFlags, CUtexref hTexRef)
{
    return unsupported(__func__);
}
#endif

CUresult cuSurfRefSetArray(CUsurfref hSurfRef, CUarray hArray, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuSurfRefGetArray(CUarray* phArray, CUsurfref hSurfRef)
{
    return unsupported(__func__);
}

CUresult cuEventCreate(CUevent* phEvent, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuEventRecord(CUevent hEvent, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuEventQuery(CUevent hEvent)
{
    return unsupported(__func__);
}

CUresult cuEventSynchronize(CUevent hEvent)
{
    return unsupported(__func__);
}

CUresult cuEventDestroy(CUevent hEvent)
{
    return unsupported(__func__);
}

CUresult cuEventElapsedTime(float* pMilliseconds, CUevent hStart, CUevent hEnd)
{
    return unsupported(__func__);
}

CUresult cuStreamCreate(CUstream* phStream, unsigned int Flags)
{
    return unsupported(__func__);
}

CUresult cuStreamQuery(CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuStreamSynchronize(CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuStreamDestroy(CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuGraphicsUnregisterResource(CUgraphicsResource resource)
{
    return unsupported(__func__);
}

CUresult cuGraphicsSubResourceGetMappedArray(CUarray* pArray, CUgraphicsResource resource, unsigned int arrayIndex, unsigned int mipLevel)
{
    return unsupported(__func__);
}

CUresult cuGraphicsResourceGetMappedPointer(CUdeviceptr* pDevPtr, unsigned int* pSize, CUgraphicsResource resource)
{
    return unsupported(__func__);
}

CUresult cuGraphicsResourceSetMapFlags(CUgraphicsResource resource, unsigned int flags)
{
    return unsupported(__func__);
}

CUresult cuGraphicsMapResources(unsigned int count, CUgraphicsResource* resources, CUstream hStream)
{
    return unsupported(__func__);
}

CUresult cuGraphicsUnmapResources(unsigned int count, CUgraphicsResource* resources, CUstream hStream)
{
    return unsupported(__func__);
}

}  // extern "C"

// LU factorization and solve on device memory, computed by LAPACK in place.
#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "device_range.h"
#include "lapack_element.h"
#include "magma.h"

namespace cudaemu::magma {
namespace {

bool fitsInt(magma_int_t v)
{
    return v >= 0 && v <= INT_MAX;
}

// info: 0, -i for an invalid argument i (a size that LAPACK's 32-bit integers cannot take
// counts as invalid; so does a matrix outside the device's live allocations), or the position of
// the first zero pivot.
template <typename T>
magma_int_t getrf(const magma_int_t* m, const magma_int_t* n, T* dA, const magma_int_t* ldda,
                  magma_int_t* ipiv, magma_int_t* info)
{
    if (info == nullptr) {
        return -7;
    }
    if (m == nullptr || *m < 0 || !fitsInt(*m)) {
        return *info = -1;
    }
    if (n == nullptr || *n < 0 || !fitsInt(*n)) {
        return *info = -2;
    }
    if (ldda == nullptr || *ldda < std::max<magma_int_t>(1, *m) || !fitsInt(*ldda)) {
        return *info = -4;
    }
    *info = 0;
    if (*m == 0 || *n == 0) {
        return 0;
    }
    if (ipiv == nullptr) {
        return *info = -5;
    }
    T* a = libs::hostRangeAs<T>(dA, libs::matrixBytes(*m, *n, *ldda, sizeof(T)));
    if (a == nullptr) {
        return *info = -3;
    }
    std::vector<int> pivots(std::min(*m, *n));
    int status = 0;
    Lapack<T>::getrf(int(*m), int(*n), a, int(*ldda), pivots.data(), status);
    std::copy(pivots.begin(), pivots.end(), ipiv);
    return *info = status;
}

template <typename T>
magma_int_t getrs(const char* trans, magma_int_t n, magma_int_t nrhs, const T* dA,
                  magma_int_t ldda, const magma_int_t* ipiv, T* dB, magma_int_t lddb,
                  magma_int_t* info)
{
    if (info == nullptr) {
        return -9;
    }
    if (trans == nullptr || std::string_view("NnTtCc").find(*trans) == std::string_view::npos) {
        return *info = -1;
    }
    if (n < 0 || !fitsInt(n)) {
        return *info = -2;
    }
    if (nrhs < 0 || !fitsInt(nrhs)) {
        return *info = -3;
    }
    if (ldda < std::max<magma_int_t>(1, n) || !fitsInt(ldda)) {
        return *info = -5;
    }
    if (lddb < std::max<magma_int_t>(1, n) || !fitsInt(lddb)) {
        return *info = -8;
    }
    *info = 0;
    if (n == 0 || nrhs == 0) {
        return 0;
    }
    // The row interchanges swap rows of B, up to row max(ipiv); one outside 1..lddb would reach
    // past B's columns. (A tall factorization may pivot in a row below n.)
    if (ipiv == nullptr || std::any_of(ipiv, ipiv + n, [lddb](magma_int_t p) {
            return p < 1 || p > lddb;
        })) {
        return *info = -6;
    }
    const magma_int_t rowsOfB = std::max(n, *std::max_element(ipiv, ipiv + n));
    const T* a = libs::hostRangeAs<const T>(dA, libs::matrixBytes(n, n, ldda, sizeof(T)));
    if (a == nullptr) {
        return *info = -4;
    }
    T* b = libs::hostRangeAs<T>(dB, libs::matrixBytes(rowsOfB, nrhs, lddb, sizeof(T)));
    if (b == nullptr) {
        return *info = -7;
    }
    const std::vector<int> pivots(ipiv, ipiv + n);
    int status = 0;
    Lapack<T>::getrs(*trans, int(n), int(nrhs), a, int(ldda), pivots.data(), b, int(lddb),
                     status);
    return *info = status;
}

// The factorization runs unblocked on the host, so any block size serves; this one is what the
// callers size their workspaces with.
constexpr magma_int_t kGetrfBlockSize = 64;

}  // namespace
}  // namespace cudaemu::magma

using cudaemu::magma::getrf;
using cudaemu::magma::getrs;
using cudaemu::magma::kGetrfBlockSize;

extern "C" {

magma_int_t magma_sgetrf_gpu(magma_int_t* m, magma_int_t* n, float* dA, magma_int_t* ldda,
                             magma_int_t* ipiv, float* hwork, magma_int_t* info)
{
    return getrf(m, n, dA, ldda, ipiv, info);
}

magma_int_t magma_dgetrf_gpu(magma_int_t* m, magma_int_t* n, double* dA, magma_int_t* ldda,
                             magma_int_t* ipiv, double* hwork, magma_int_t* info)
{
    return getrf(m, n, dA, ldda, ipiv, info);
}

magma_int_t magma_cgetrf_gpu(magma_int_t* m, magma_int_t* n, cuFloatComplex* dA,
                             magma_int_t* ldda, magma_int_t* ipiv, cuFloatComplex* hwork,
                             magma_int_t* info)
{
    return getrf(m, n, dA, ldda, ipiv, info);
}

magma_int_t magma_zgetrf_gpu(magma_int_t* m, magma_int_t* n, cuDoubleComplex* dA,
                             magma_int_t* ldda, magma_int_t* ipiv, cuDoubleComplex* hwork,
                             magma_int_t* info)
{
    return getrf(m, n, dA, ldda, ipiv, info);
}

magma_int_t magma_sgetrs_gpu(const char* trans, magma_int_t n, magma_int_t nrhs, float* dA,
                             magma_int_t ldda, magma_int_t* ipiv, float* dB, magma_int_t lddb,
                             magma_int_t* info, float* hwork)
{
    return getrs(trans, n, nrhs, dA, ldda, ipiv, dB, lddb, info);
}

magma_int_t magma_dgetrs_gpu(const char* trans, magma_int_t n, magma_int_t nrhs, double* dA,
                             magma_int_t ldda, magma_int_t* ipiv, double* dB, magma_int_t lddb,
                             magma_int_t* info, double* hwork)
{
    return getrs(trans, n, nrhs, dA, ldda, ipiv, dB, lddb, info);
}

magma_int_t magma_get_sgetrf_nb(magma_int_t m) { return kGetrfBlockSize; }
magma_int_t magma_get_dgetrf_nb(magma_int_t m) { return kGetrfBlockSize; }
magma_int_t magma_get_cgetrf_nb(magma_int_t m) { return kGetrfBlockSize; }
magma_int_t magma_get_zgetrf_nb(magma_int_t m) { return kGetrfBlockSize; }

}  // extern "C"

/* Complex element types of the emulated platform's libraries: interleaved (real, imaginary). */
#ifndef CUDAEMU_CUDA_COMPLEX_H
#define CUDAEMU_CUDA_COMPLEX_H

typedef struct cuFloatComplex { float x, y; } cuFloatComplex, cuComplex;
typedef struct cuDoubleComplex { double x, y; } cuDoubleComplex;

#endif  /* CUDAEMU_CUDA_COMPLEX_H */

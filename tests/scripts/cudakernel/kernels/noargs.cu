// A kernel without parameters.
__global__ void noargs() {}

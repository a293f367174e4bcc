# Stream filter kernels (none yet).

tbm_add_module(mosaicry.grid cpp/mosaicry/grid.cpp)

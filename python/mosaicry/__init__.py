from mosaicry.grid import MosaicGrid, show_grid

tbm_add_module(tabloom.datasets.sample_frames cpp/tabloom/datasets/sample_frames.cpp)

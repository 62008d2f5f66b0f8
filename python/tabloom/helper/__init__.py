from tabloom.helper.error import TabloomError
from tabloom.helper.utils import (
    DEBUG_CODE,
    DF_NEW,
    DF_OLD,
    exec_code,
    execute_asynchronously,
    get_dataframe_variable_names,
    list_to_string,
    log_action,
    log_error,
    log_jupyter_action,
    log_setup,
    log_view,
    replace_code_placeholder,
    safe_cast,
    string_to_code,
)
